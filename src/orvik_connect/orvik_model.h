#pragma once

#include <QString>

// Receiver families; the order is part of the line protocol's history, keep it.
enum class OrvikModel { unknown, synq7, synq8, synq5, synq6 };

// The antenna a receiver listens on. writeAntenna sends the position in this list ("0", "1", "2").
enum class OrvikAntenna { a, b, phase };

// "synq7" etc., as the logs write a model.
QString orvikModelName(OrvikModel model);

// What the families differ in.
inline bool orvikHasTwoAntennaLevels(OrvikModel m) { return m == OrvikModel::synq7 || m == OrvikModel::synq5; }
inline bool orvikHasPhaseLevel(OrvikModel m) { return m == OrvikModel::synq8 || m == OrvikModel::synq6; }
inline bool orvikHasInvertedSquelch(OrvikModel m) { return orvikHasTwoAntennaLevels(m); }
inline bool orvikHasEncryptionFlags(OrvikModel m) { return orvikHasPhaseLevel(m); }
inline bool orvikHasEqualiser(OrvikModel m) { return m == OrvikModel::synq8; }
