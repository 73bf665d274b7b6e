#pragma once

// What a free-channel analysis produces and how a measured level is judged against the squelch threshold.
//
//   AnalysisReport report = AnalysisReport::newReport(5, group, count, *channel);   // model and band of channel
//   const double threshold = FreeChannelRule::threshold(holder.sqLevel);           // 2 -> 19.6 dBuV
//   switch (FreeChannelRule::classify(level, frequency, threshold, holder.sqLevel)) { ... }

#include "orvik_connect/orvik_model.h"
#include "utils/channel_id.h"

#include <QList>
#include <QString>

#include <optional>

class OrvikChannel;

enum class FreeChannelAnalysisState { none, analysing, analyzed, uploading, uploaded };
// "FreeChannelAnalysisState.analysing"
QString analysisStateText(FreeChannelAnalysisState state);

struct AnalyzedChannelInfo {
  int channel = 0;          // 1-based within the group
  double frequency = 0;     // MHz, as the receiver reported it after tuning
  double strength = 0;      // dBuV; FreeChannelRule::kFailedLevel when the reading failed
  ChannelId assignedAddress;  // the receiver it was uploaded to; none: none
};

struct AnalysisReport {
  int address = 0;
  int line = 0;  // of the measuring receiver: its antennas are the ones the report measured at
  ChannelId id() const { return ChannelId(line, address); }
  int group = 0;
  int channelCount = 0;
  OrvikModel model = OrvikModel::unknown;
  double startFrequency = 0, endFrequency = 0;  // MHz
  QList<AnalyzedChannelInfo> channels;

  static AnalysisReport newReport(int address, int group, int channelCount, const OrvikChannel& channel);
  void _initWithOrvikChannel(const OrvikChannel& channel);
};

class FreeChannelRule {
 public:
  static constexpr double kFailedLevel = 99999.0;

  enum class Verdict { failed, interfered, free };

  // The squelch level as an RF threshold: level x 6.8 + 6 dBuV.
  static double threshold(int sqLevel) { return sqLevel * 6.8 + 6.0; }
  // Free only strictly below the threshold. An unread squelch (below 0) gives no threshold to trust, so nothing
  // is free then, whatever the level.
  static Verdict classify(double level, double frequency, double threshold, int sqLevel);
  // Channels of the report strictly below `threshold` (failed readings never are).
  static int countFree(const AnalysisReport& report, double threshold);
};
