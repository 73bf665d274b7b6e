#pragma once

// Which receivers take the free channels of a report and which channels they take, decided as a whole
// before anything is written. The upload makes it from what it has just read from the receivers; the report makes
// it beforehand from what the program already knows, to show the hand-out and why a channel is left out.
//
//   const QList<RackReceiver> rack = FreeChannelUploadPlan::knownRack(report.group);   // found order, no I/O
//   const FreeChannelUploadPlan plan = FreeChannelUploadPlan::make(report, chosen, rack, profile);
//   for (qsizetype i = 0; i < plan.takers.size(); ++i)
//     hand(chosen[plan.screening.handOut[i]], plan.takers[i]);   // the i-th receiver that takes one
//   plan.reason(k);   // chosen[k] not handed out: "IMD: 2T3 of 02:05 and 02:10", "too close to 03 (150 kHz)",
//                     // "no receiver left"; empty when it is handed out
//   plan.keeping;     // every other receiver: nothing is written to it

#include "coordination/free_channel_screen.h"
#include "providers/free_channel_analysis.h"

#include <QHash>
#include <QList>
#include <QString>

// A receiver as the plan sees it. Receivers of every line share the air; only those on the measuring receiver's line
// take channels, since the report measured at that rack's antennas.
struct RackReceiver {
  ChannelId id;
  OrvikModel model = OrvikModel::unknown;
  double startFrequency = 0, endFrequency = 0;  // MHz; 0: not read
  int channelCount = -1;                        // of the report's group; -1: not read yet
  double frequency = 0;                         // MHz, as tuned now; 0: not read
  bool operator==(const RackReceiver&) const = default;
};

struct FreeChannelUploadPlan {
  QList<ChannelId> takers;   // the receivers that take channels, in found order
  QList<ChannelId> keeping;  // every other receiver, in found order: they keep their tuning
  QList<int> keptKHz;  // the carriers that stay on air (those whose frequency is known)
  QList<FreeChannelCandidate> candidates;  // the chosen channels, as the screen saw them
  FreeChannelScreening screening;          // indexes into the chosen channels

  // The measuring receiver's line, same model, same band and the same number of channels in the report's group.
  // A band or count not read yet is taken to match: receivers of one family mostly share band and channel tables,
  // and the upload reads both before it decides.
  static bool qualifies(const RackReceiver& receiver, const AnalysisReport& report);
  // Every qualifying receiver may take a channel, in found order; the others stay on air.
  static FreeChannelUploadPlan make(const AnalysisReport& report, const QList<AnalyzedChannelInfo>& chosen,
                                    const QList<RackReceiver>& rack, const CoordinationProfile& profile);
  // `takers` may take channels, in that order (the first ones do); `others` stay on air.
  static FreeChannelUploadPlan withTakers(const QList<AnalyzedChannelInfo>& chosen, const QList<RackReceiver>& takers,
                                          const QList<RackReceiver>& others, const CoordinationProfile& profile);
  // The found channels of every line, in found order, with what they have reported so far.
  static QList<RackReceiver> knownRack(int group);

  // The carriers that would stay on air: with a report, those an upload of its free channels (in channel order)
  // leaves; without one, every receiver but the measuring one, whose tuning only follows the sweep.
  static QList<int> carriersOnAirKHz(const AnalysisReport* report, double threshold, ChannelId measuring,
                                     const QList<RackReceiver>& rack, const CoordinationProfile& profile);

  // Why chosen channel `index` is not handed out, in words; empty when it is.
  QString reason(qsizetype index) const { return screening.reason(index, candidates); }
  // The receiver chosen channel `index` goes to; none when none.
  ChannelId takerOf(qsizetype index) const;
};

// What an upload did: the plan it followed and why each receiver that was left alone kept its tuning.
struct FreeChannelUploadOutcome {
  FreeChannelUploadPlan plan;
  QList<AnalyzedChannelInfo> chosen;  // as offered, in order
  QHash<ChannelId, QString> keptBecause;  // "another model (synq7)", "another band (...)", "on another line (B)"
  bool planned = false;               // false: stopped before every receiver was examined; nothing was written

  // Why the receiver kept its tuning; empty when it took a channel.
  QString keptReason(ChannelId id) const;
  // Why chosen channel number `channel` was not handed out; empty when it was (or was not offered).
  QString reasonForChannel(int channel) const;
};
