/*
 * Starts a report from the measuring channel's data and judges measured levels against a
 * threshold. classify judges a single reading, while countFree applies the same level and
 * frequency tests to a stored report without looking at the squelch level.
 */
#include "providers/free_channel_analysis.h"

#include "orvik_connect/orvik_channel.h"

QString analysisStateText(FreeChannelAnalysisState state) {
  // Indexed by the enum's value, so the order must follow the declaration of
  // FreeChannelAnalysisState.
  static const char* const names[] = {"none", "analysing", "analyzed", "uploading", "uploaded"};
  return QStringLiteral("FreeChannelAnalysisState.") + QLatin1String(names[int(state)]);
}

AnalysisReport AnalysisReport::newReport(int address, int group, int channelCount, const OrvikChannel& channel) {
  AnalysisReport report;
  report.address = address;
  report.group = group;
  report.channelCount = channelCount;
  report._initWithOrvikChannel(channel);
  return report;
}

void AnalysisReport::_initWithOrvikChannel(const OrvikChannel& channel) {
  line = channel.line;
  model = channel.model;
  startFrequency = channel.startFrequency;
  endFrequency = channel.endFrequency;
}

FreeChannelRule::Verdict FreeChannelRule::classify(double level, double frequency, double threshold, int sqLevel) {
  // Failed readings are sorted out first, as their huge level would otherwise pass for
  // interference. With squelch 2 the threshold is 19.6, so 19.5 is free and 20 is interfered.
  if (level >= kFailedLevel || frequency <= 0) return Verdict::failed;
  if (sqLevel < 0 || level >= threshold) return Verdict::interfered;
  return Verdict::free;
}

int FreeChannelRule::countFree(const AnalysisReport& report, double threshold) {
  int n = 0;
  for (const AnalyzedChannelInfo& info : report.channels)
    if (info.strength < kFailedLevel && info.frequency > 0 && info.strength < threshold) ++n;
  return n;
}
