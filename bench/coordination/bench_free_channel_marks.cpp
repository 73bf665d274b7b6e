// What the report and the spectrum chart compute for their IMD marks: the upload plan of a 16-channel report (16
// channels at random) with 16 receivers taking channels and 8 or up to 48 staying on air, the rack coordinated
// across 470-608 MHz beforehand, and the product lines of the carriers on air across the band. The chart makes the
// lines again only when what is on air changes, not on each of a sweep's 25 redraws a second.

#include "coordination/compatibility_engine.h"
#include "providers/free_channel_upload_plan.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {
QList<int> randomKHz(std::mt19937& rng, int loKHz, int hiKHz, int n) {
  std::set<int> picked;
  const int cells = (hiKHz - loKHz) / 25 + 1;
  while (int(picked.size()) < n) picked.insert(loKHz + int(rng() % uint(cells)) * 25);
  QList<int> kHz(picked.begin(), picked.end());
  std::shuffle(kHz.begin(), kHz.end(), rng);
  return kHz;
}

// A rack already coordinated: random frequencies, each kept only when it fits those before (up to n).
QList<int> coordinatedKHz(std::mt19937& rng, int loKHz, int hiKHz, int n) {
  const CompatibilityEngine engine;
  QList<Carrier> carriers;
  const int cells = (hiKHz - loKHz) / 25 + 1;
  for (int tries = 0; tries < 20000 && carriers.size() < n; ++tries) {
    const int f = loKHz + int(rng() % uint(cells)) * 25;
    if (engine.fits(carriers, f)) carriers << Carrier{f, true};
  }
  QList<int> kHz;
  for (const Carrier& c : carriers) kHz << c.kHz;
  return kHz;
}

void report(const char* what, std::vector<double>& ms, const char* extra = "") {
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s median %.2f ms, max %.2f ms over %zu rounds%s\n", what, ms[ms.size() / 2], ms.back(), ms.size(),
              extra);
}

double timed(const std::function<void()>& f) {
  QElapsedTimer clock;
  clock.start();
  f();
  return double(clock.nsecsElapsed()) / 1e6;
}

void run(int onAir) {
  std::mt19937 rng(7);
  std::vector<double> planMs, linesMs;
  qsizetype handed = 0, handedSilent = 0, refused = 0, lines = 0, onAirSeen = 0;
  const int rounds = 40;
  for (int round = 0; round < rounds; ++round) {
    const QList<int> air = coordinatedKHz(rng, 470000, 608000, 16 + onAir);
    onAirSeen += air.size() - 16;
    const QList<int> channels = randomKHz(rng, 470000, 608000, 16);
    QList<RackReceiver> takers, others;
    for (qsizetype i = 0; i < air.size(); ++i)
      (i < 16 ? takers : others) << RackReceiver{ChannelId(0, int(i + 1)), OrvikModel::synq8, 470, 608, 16,
                                                air[i] / 1000.0};
    QList<AnalyzedChannelInfo> chosen;
    for (qsizetype i = 0; i < channels.size(); ++i)
      chosen << AnalyzedChannelInfo{int(i + 1), channels[i] / 1000.0, 5, ChannelId()};

    FreeChannelUploadPlan plan;
    planMs.push_back(timed([&] { plan = FreeChannelUploadPlan::withTakers(chosen, takers, others, {}); }));
    handed += plan.screening.handOut.size();
    // The same without the takers' present carriers (as if they were off air before the upload).
    QList<RackReceiver> silent = takers;
    for (RackReceiver& r : silent) r.frequency = 0;
    handedSilent += FreeChannelUploadPlan::withTakers(chosen, silent, others, {}).screening.handOut.size();
    for (bool hit : plan.screening.imd) refused += hit ? 1 : 0;  // refused for a conflict

    QList<Carrier> carriers;
    for (int f : plan.keptKHz) carriers << Carrier{f, true};
    QList<ProductLine> found;
    linesMs.push_back(timed([&] { found = CompatibilityEngine().productLines(carriers, 470000, 608000); }));
    lines += found.size();
  }
  char what[64], extra[160];
  std::snprintf(what, sizeof what, "plan: 16 channels, 16 takers, %.0f on air", double(onAirSeen) / rounds);
  std::snprintf(extra, sizeof extra, "; %.1f of 16 handed out (%.1f with the takers off air), %.1f marked IMD",
                double(handed) / rounds, double(handedSilent) / rounds, double(refused) / rounds);
  report(what, planMs, extra);
  std::snprintf(what, sizeof what, "product lines of %.0f carriers, 470-608 MHz", double(onAirSeen) / rounds);
  std::snprintf(extra, sizeof extra, "; %.0f lines", double(lines) / rounds);
  report(what, linesMs, extra);
}
}  // namespace

int main() {
  run(8);
  run(48);
  return 0;
}
