#pragma once

// Which receivers of the link take the free channels of a report, what stays on air meanwhile, and which channels
// the intermodulation check refuses. The upload runs it on what it has just read from the receivers; the report
// runs it beforehand on what the program already knows, to mark the channels that will be refused.
//
//   const QList<RackReceiver> rack = FreeChannelUploadPlan::knownRack(report.group);   // found order, no I/O
//   const FreeChannelUploadPlan plan = FreeChannelUploadPlan::make(report, chosen, rack, profile);
//   for (qsizetype i = 0; i < plan.screening.handOut.size(); ++i)
//     hand(chosen[plan.screening.handOut[i]], plan.takers[i]);    // address of the i-th receiver that takes one
//   if (plan.screening.imd[k]) ...                                  // chosen[k] is on a product: plan.hitText(k)

#include "coordination/free_channel_screen.h"
#include "providers/free_channel_analysis.h"

#include <QList>
#include <QString>

// A receiver of the link as the plan sees it.
struct RackReceiver {
  int address = 0;
  OrvikModel model = OrvikModel::unknown;
  double startFrequency = 0, endFrequency = 0;  // MHz; 0: not read
  int channelCount = -1;                        // of the report's group; -1: not read yet
  double frequency = 0;                         // MHz, as tuned now; 0: not read
};

struct FreeChannelUploadPlan {
  QList<int> takers;   // addresses of the receivers that take channels, in found order, at most one per chosen
  QList<int> keptKHz;  // the carriers of every other receiver, which stay where they are
  FreeChannelScreening screening;  // indexes into the chosen channels

  // Same model, same band and the same number of channels in the report's group. A band or count not read yet is
  // taken to match: receivers of one family mostly share band and channel tables, and the upload reads both before
  // it decides. So a receiver is only counted on to stay on air when it surely does not take a channel.
  static bool qualifies(const RackReceiver& receiver, const AnalysisReport& report);
  // The first qualifying receivers (as many as there are chosen channels) take channels; all others keep theirs.
  static FreeChannelUploadPlan make(const AnalysisReport& report, const QList<AnalyzedChannelInfo>& chosen,
                                    const QList<RackReceiver>& rack, const CoordinationProfile& profile);
  // `takers` are the receivers that take channels, in that order; `others` stay on air.
  static FreeChannelUploadPlan withTakers(const QList<AnalyzedChannelInfo>& chosen, const QList<RackReceiver>& takers,
                                          const QList<RackReceiver>& others, const CoordinationProfile& profile);
  // The found channels of the link, in found order, with what they have reported so far.
  static QList<RackReceiver> knownRack(int group);

  // The carriers that would stay on air: with a report, those an upload of its free channels (in channel order)
  // leaves; without one, every receiver but the measuring one, whose tuning only follows the sweep.
  static QList<int> carriersOnAirKHz(const AnalysisReport* report, double threshold, int measuringAddress,
                                     const QList<RackReceiver>& rack, const CoordinationProfile& profile);

  // "2T3: 2 × 512.300 - 513.000 = 511.600 MHz": the product that hits chosen channel `index`; empty when none does.
  QString hitText(qsizetype index) const;
};
