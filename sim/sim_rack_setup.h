#pragma once

#include "sim_family.h"

#include <QList>
#include <QString>

#include <cstdint>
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
  // Troubles to play (rfdesk-sim --drain, --tx-off, --clipping):
  int64_t batteryDrainMs = 0;       // the battery runs flat this long after start and stays flat; 0: 3 hours
  int64_t transmitterOffAtMs = -1;  // the transmitter is switched off this long after start; below 0: never
  bool clipping = false;            // the audio clips
};

// The troubles of a show on chosen channels, from the command line: `drain` "05:60,06:120" (battery flat after so
// many seconds), `txOff` "05:30,09" (transmitter switched off after so many seconds; no time: from the start),
// `clipping` "05,12". False, with the reason in *error, on a malformed list or an address not in the rack.
bool applySimTroubles(QList<SimChannelSetup>& rack, const QString& drain, const QString& txOff,
                      const QString& clipping, QString* error);

// Reads "01:synq8,02:synq8,05:synq7@606-670" (address:family, optionally @startMHz-endMHz). Channels get distinct
// presets, names and batteries from their position. On a malformed line yields nothing and says why in *error.
std::optional<QList<SimChannelSetup>> parseSimRack(const QString& text, QString* error = nullptr);

// The same rack for the k-th of several lines (`offset` k): every channel on a preset moves along its group by k
// places for each channel of its family and band in the rack, and one tuned off the presets k MHz up its band
// (wrapping at either end), so the racks' carriers differ as they would in one show.
void offsetSimPresets(QList<SimChannelSetup>& rack, int offset);

// A mixed rack with gaps in the addresses: four synq8, two synq7, a synq6 and a synq5; one transmitter unpaired,
// one channel tuned off the presets.
QList<SimChannelSetup> defaultSimRack();
