#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Receiver families the simulated rack can hold. Named like the program's models so a rack line reads the same.
enum class SimModel { synq7, synq8, synq5, synq6 };

// Tunable band in kHz, both ends included; frequencies on the line are counts of 25 kHz steps.
struct SimBand {
  int startKHz = 0;
  int endKHz = 0;

  int startSteps() const { return startKHz / 25; }
  int stepCount() const { return (endKHz - startKHz) / 25; }
  bool contains(int steps) const { return steps >= startSteps() && steps <= startSteps() + stepCount(); }
  bool operator==(const SimBand&) const = default;
};

// Raw level readings that stand for 6 dBuV (low) and 40 dBuV (high), per antenna.
struct SimCalibration {
  int lowA = 0;
  int lowB = 0;
  int highA = 0;
  int highB = 0;
};

// What sets one family apart on the line.
struct SimFamily {
  SimModel model;
  const char* name;          // as written in a rack line: "synq8"
  QByteArray modelCode;      // the three characters of the model reply
  bool reportsBothAntennas;  // level reply carries RF A and RF B (else active antenna RF and phase)
  bool invertedSquelch;      // the receiver stores sqMax - level
  bool shortGroupForm;       // group in decimal / one hex digit per channel (synq5)
  bool hasEncryption;        // encryption, panel lock flag and antenna selection
  bool hasEqualiser;
  int groupCount;
  QByteArray firmware;  // major digit + two minor digits: "213" is 2.13
  SimBand defaultBand;
  SimCalibration calibration;  // a typical unit; each unit differs a little

  static const SimFamily& of(SimModel model);
  static std::optional<SimModel> fromName(QStringView name);
};

// Factory presets of one family on one band: group g, channel c → frequency in 25 kHz steps. Receivers of the
// same family and band share them, so a free-channel upload finds matching receivers.
class SimPresetTable {
 public:
  SimPresetTable() = default;
  // `evenlySpaced`: every group's channels one spacing apart, so third-order products of two channels fall on
  // other channels of the group (the hard case for a free-channel upload).
  SimPresetTable(const SimFamily& family, const SimBand& band, bool evenlySpaced = false);

  int groupCount() const { return int(_groups.size()); }
  int channelCount(int group) const;
  // 0 when the preset does not exist.
  int steps(int group, int channel) const;

 private:
  QList<QList<int>> _groups;
};
