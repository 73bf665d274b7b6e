/*
 * Turns a report, the chosen free channels and a rack of receivers into a hand-out. make splits
 * the rack with qualifies; withTakers converts the frequencies to kHz, lets FreeChannelScreen
 * decide and moves as many receivers as it hands out channels. Positions in chosen and candidates
 * match, and the screening's handOut runs parallel to takers. carriersOnAirKHz goes through the
 * same plan just to learn which carriers would remain.
 */
#include "providers/free_channel_upload_plan.h"

#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_helper.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/orvik_providers.h"
#include "providers/spectrum_grid.h"

bool FreeChannelUploadPlan::qualifies(const RackReceiver& r, const AnalysisReport& report) {
  if (r.id.line != report.line || r.model != report.model) return false;
  const bool bandRead = r.startFrequency > 0 && r.endFrequency > 0;
  // Band edges are compared in kHz, the unit the plan works in, instead of matching MHz doubles
  // bit for bit.
  if (bandRead && (SpectrumGrid::toKHz(r.startFrequency) != SpectrumGrid::toKHz(report.startFrequency) ||
                   SpectrumGrid::toKHz(r.endFrequency) != SpectrumGrid::toKHz(report.endFrequency)))
    return false;
  return r.channelCount < 0 || r.channelCount == report.channelCount;
}

FreeChannelUploadPlan FreeChannelUploadPlan::make(const AnalysisReport& report,
                                                  const QList<AnalyzedChannelInfo>& chosen,
                                                  const QList<RackReceiver>& rack, const CoordinationProfile& profile) {
  QList<RackReceiver> takers, others;
  for (const RackReceiver& r : rack) (qualifies(r, report) ? takers : others) << r;
  FreeChannelUploadPlan plan = withTakers(chosen, takers, others, profile);
  // withTakers is given no report to take the group from, so it is filled in here, after the
  // screening.
  for (FreeChannelCandidate& c : plan.candidates) c.group = report.group;
  // Back in found order.
  QList<ChannelId> keeping;
  // withTakers lists the unused takers ahead of the others. With a rack of A, B, C where B does
  // not qualify and only A gets a channel, it leaves C, B; this walk makes it B, C.
  for (const RackReceiver& r : rack)
    if (!plan.takers.contains(r.id)) keeping << r.id;
  plan.keeping = keeping;
  return plan;
}

FreeChannelUploadPlan FreeChannelUploadPlan::withTakers(const QList<AnalyzedChannelInfo>& chosen,
                                                        const QList<RackReceiver>& takers,
                                                        const QList<RackReceiver>& others,
                                                        const CoordinationProfile& profile) {
  FreeChannelUploadPlan plan;
  auto carrier = [](const RackReceiver& r) {
    // A receiver whose frequency was never read puts nothing known on air.
    return OnAirCarrier{r.frequency > 0 ? SpectrumGrid::toKHz(r.frequency) : 0, channelLabel(r.id)};
  };
  // The two groups stay apart for the screen because a possible taker leaves its present carrier
  // only if it gets a channel, while the others stay on air in any case.
  QList<OnAirCarrier> kept, taking;
  for (const RackReceiver& r : others) kept << carrier(r);
  for (const RackReceiver& r : takers) taking << carrier(r);
  plan.candidates.reserve(chosen.size());
  for (const AnalyzedChannelInfo& e : chosen)
    plan.candidates << FreeChannelCandidate{0, e.channel, SpectrumGrid::toKHz(e.frequency)};
  plan.screening = FreeChannelScreen(profile).screen(plan.candidates, kept, taking);
  // The first receivers in the list are the ones that move: with 5 takers and 3 channels handed
  // out, 0 to 2 move and 3 and 4 keep their tuning.
  const qsizetype moving = plan.screening.handOut.size();
  for (qsizetype i = 0; i < takers.size(); ++i) (i < moving ? plan.takers : plan.keeping) << takers[i].id;
  for (const RackReceiver& r : others) plan.keeping << r.id;
  for (const Carrier& c : plan.screening.carriers) plan.keptKHz << c.kHz;
  return plan;
}

ChannelId FreeChannelUploadPlan::takerOf(qsizetype index) const {
  // The position in handOut is also the position in takers. With handOut 0, 2 the chosen index 2
  // goes to takers[1]; index 1 is not found, which gives -1 and an empty id.
  const qsizetype at = screening.handOut.indexOf(int(index));
  return at >= 0 && at < takers.size() ? takers[at] : ChannelId();
}

QList<RackReceiver> FreeChannelUploadPlan::knownRack(int group) {
  QList<RackReceiver> rack;
  for (const QPointer<OrvikChannel>& ch : OrvikWirelessSystem::instance().getFoundChannelList()) {
    // The QPointer reads as null once its channel object has been deleted.
    if (!ch) continue;
    RackReceiver r;
    r.id = ch->id();
    r.model = ch->model;
    r.startFrequency = ch->startFrequency;
    r.endFrequency = ch->endFrequency;
    // Groups count from 1 and the list from 0. A group missing from the list and a count of 0 both
    // become -1, which qualifies accepts as not read yet instead of rejecting as a mismatch.
    const int count = ch->maxChannels.value(group - 1, 0);
    r.channelCount = count > 0 ? count : -1;
    r.frequency = ch->frequency;
    rack << r;
  }
  return rack;
}

QList<int> FreeChannelUploadPlan::carriersOnAirKHz(const AnalysisReport* report, double threshold, ChannelId measuring,
                                                   const QList<RackReceiver>& rack,
                                                   const CoordinationProfile& profile) {
  QList<int> kHz;
  if (!report) {
    for (const RackReceiver& r : rack)
      if (r.id != measuring && r.frequency > 0) kHz << SpectrumGrid::toKHz(r.frequency);
    return kHz;
  }
  // The same test as FreeChannelRule::countFree, so the plan covers exactly the channels counted
  // as free at this threshold.
  QList<AnalyzedChannelInfo> free;
  for (const AnalyzedChannelInfo& e : report->channels)
    if (e.strength < FreeChannelRule::kFailedLevel && e.frequency > 0 && e.strength < threshold) free << e;
  return make(*report, free, rack, profile).keptKHz;
}

QString FreeChannelUploadOutcome::keptReason(ChannelId id) const {
  if (plan.takers.contains(id)) return {};
  // A reason recorded while the receivers were examined goes first, even when the upload stopped
  // afterwards; the general texts serve only receivers without one.
  if (keptBecause.contains(id)) return keptBecause.value(id);
  return planned ? QStringLiteral("no channel left for it") : QStringLiteral("upload stopped");
}

QString FreeChannelUploadOutcome::reasonForChannel(int channel) const {
  // plan.reason takes a position in chosen, not a channel number: with channels 3, 7 and 9 chosen,
  // channel 7 is looked up as index 1.
  for (qsizetype i = 0; i < chosen.size(); ++i)
    if (chosen[i].channel == channel) return planned ? plan.reason(i) : QStringLiteral("upload stopped");
  return {};
}
