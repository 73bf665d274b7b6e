#include "providers/free_channel_upload_plan.h"

#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/spectrum_grid.h"

namespace {
QString mhz(int kHz) { return QString::number(kHz / 1000.0, 'f', 3); }
}  // namespace

bool FreeChannelUploadPlan::qualifies(const RackReceiver& r, const AnalysisReport& report) {
  if (r.model != report.model) return false;
  const bool bandRead = r.startFrequency > 0 && r.endFrequency > 0;
  if (bandRead && (SpectrumGrid::toKHz(r.startFrequency) != SpectrumGrid::toKHz(report.startFrequency) ||
                   SpectrumGrid::toKHz(r.endFrequency) != SpectrumGrid::toKHz(report.endFrequency)))
    return false;
  return r.channelCount < 0 || r.channelCount == report.channelCount;
}

FreeChannelUploadPlan FreeChannelUploadPlan::make(const AnalysisReport& report,
                                                  const QList<AnalyzedChannelInfo>& chosen,
                                                  const QList<RackReceiver>& rack, const CoordinationProfile& profile) {
  QList<RackReceiver> takers, others;
  for (const RackReceiver& r : rack) {
    if (takers.size() < chosen.size() && qualifies(r, report))
      takers << r;
    else
      others << r;
  }
  return withTakers(chosen, takers, others, profile);
}

FreeChannelUploadPlan FreeChannelUploadPlan::withTakers(const QList<AnalyzedChannelInfo>& chosen,
                                                        const QList<RackReceiver>& takers,
                                                        const QList<RackReceiver>& others,
                                                        const CoordinationProfile& profile) {
  FreeChannelUploadPlan plan;
  QList<int> receiversKHz;
  for (const RackReceiver& r : takers) {
    plan.takers << r.address;
    receiversKHz << SpectrumGrid::toKHz(r.frequency);
  }
  // A receiver whose frequency was never read puts nothing known on air.
  for (const RackReceiver& r : others)
    if (r.frequency > 0) plan.keptKHz << SpectrumGrid::toKHz(r.frequency);
  QList<FreeChannelCandidate> candidates;
  candidates.reserve(chosen.size());
  for (const AnalyzedChannelInfo& e : chosen)
    candidates << FreeChannelCandidate{0, e.channel, SpectrumGrid::toKHz(e.frequency)};
  plan.screening = FreeChannelScreen(profile).screen(candidates, plan.keptKHz, receiversKHz);
  return plan;
}

QList<RackReceiver> FreeChannelUploadPlan::knownRack(int group) {
  QList<RackReceiver> rack;
  for (const QPointer<OrvikChannel>& ch : OrvikWirelessSystem::instance().getFoundChannelList()) {
    if (!ch) continue;
    RackReceiver r;
    r.address = ch->intAddress();
    r.model = ch->model;
    r.startFrequency = ch->startFrequency;
    r.endFrequency = ch->endFrequency;
    const int count = ch->maxChannels.value(group - 1, 0);
    r.channelCount = count > 0 ? count : -1;
    r.frequency = ch->frequency;
    rack << r;
  }
  return rack;
}

QList<int> FreeChannelUploadPlan::carriersOnAirKHz(const AnalysisReport* report, double threshold, int measuringAddress,
                                                   const QList<RackReceiver>& rack,
                                                   const CoordinationProfile& profile) {
  QList<int> kHz;
  if (!report) {
    for (const RackReceiver& r : rack)
      if (r.address != measuringAddress && r.frequency > 0) kHz << SpectrumGrid::toKHz(r.frequency);
    return kHz;
  }
  QList<AnalyzedChannelInfo> free;
  for (const AnalyzedChannelInfo& e : report->channels)
    if (e.strength < FreeChannelRule::kFailedLevel && e.frequency > 0 && e.strength < threshold) free << e;
  for (const Carrier& c : make(*report, free, rack, profile).screening.carriers) kHz << c.kHz;
  return kHz;
}

QString FreeChannelUploadPlan::hitText(qsizetype index) const {
  if (index < 0 || index >= screening.hit.size() || !screening.hit[index]) return {};
  const Conflict& c = *screening.hit[index];
  auto source = [&](int k) {
    const int i = c.sources[size_t(k)];
    return i >= 0 && i < screening.carriers.size() ? mhz(screening.carriers[i].kHz) : QStringLiteral("?");
  };
  QString formula;
  switch (c.kind) {
    case ImdKind::twoTone3: formula = QStringLiteral("2 \u00D7 %1 - %2").arg(source(0), source(1)); break;
    case ImdKind::threeTone3: formula = QStringLiteral("%1 + %2 - %3").arg(source(0), source(1), source(2)); break;
    case ImdKind::twoTone5: formula = QStringLiteral("3 \u00D7 %1 - 2 \u00D7 %2").arg(source(0), source(1)); break;
    case ImdKind::carrier: formula = source(0); break;
  }
  return imdKindName(c.kind) + QStringLiteral(": ") + formula + QStringLiteral(" = ") + mhz(c.productKHz) +
         QStringLiteral(" MHz");
}
