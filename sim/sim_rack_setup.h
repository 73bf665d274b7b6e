#pragma once

#include "sim_family.h"

#include <QList>
#include <QString>

#include <optional>

// One receiver channel of the simulated rack as it is when the rack is switched on.
struct SimChannelSetup {
  int address = 1;  // 1..99
  SimModel model = SimModel::synq8;
  SimBand band;  // the family's band unless a rack line names one
  QString name;  // up to 6 characters
  int group = 1;
  int channel = 1;
  int userFrequencyKHz = 0;  // above 0: tuned off the presets to this frequency
  int squelchLevel = 2;      // 0..5 as the operator sees it
  bool mute = false;
  bool encryption = false;
  bool panelLocked = false;
  // Its transmitter: on the receiver's frequency when paired; an unpaired one sits elsewhere until a Synq pairing.
  bool transmitterPaired = true;
  double transmitterDbuv = 44.0;
  double batteryStart = 1.0;  // 1 full .. 0 empty
};

// Reads "01:synq8,02:synq8,05:synq7@606-670" (address:family, optionally @startMHz-endMHz). Channels get distinct
// presets, names and batteries from their position. On a malformed line yields nothing and says why in *error.
std::optional<QList<SimChannelSetup>> parseSimRack(const QString& text, QString* error = nullptr);

// A mixed rack with gaps in the addresses: four synq8, two synq7, a synq6 and a synq5; one transmitter unpaired,
// one channel tuned off the presets.
QList<SimChannelSetup> defaultSimRack();
