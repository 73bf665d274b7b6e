// The planner's count against the optimum, and its time on a full band.
//
// Small windows: 4 MHz at 25 kHz (161 cells) with 0-3 fixed carriers at random in and around the window; the
// optimum comes from a plain exhaustive search that checks each added cell with the compatibility check (no code
// shared with the planner's search). The planner is asked for more than fits, so it looks for as many as it can.
// Full band: 470-608 MHz without 8 US TV channels (6 MHz each), 64 asked for (more than fit, so it uses its whole
// time limit of 1.5 s), with 0 and with 4 fixed carriers.

#include "coordination/compatibility_engine.h"
#include "coordination/frequency_planner.h"
#include "coordination/plan_exclusions.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {
int exhaustive(const CompatibilityEngine& engine, const std::vector<int>& cells, const QList<int>& fixed,
               int spacingKHz) {
  QList<Carrier> set;
  for (int f : fixed) set << Carrier{f, true};
  const int base = int(set.size());
  int best = 0;
  // No more than fit at the carrier spacing from position i on: prunes branches that cannot win.
  auto bound = [&](size_t from) {
    int n = 0, last = -1000000;
    for (size_t i = from; i < cells.size(); ++i)
      if (cells[i] - last > spacingKHz) {
        ++n;
        last = cells[i];
      }
    return n;
  };
  std::function<void(size_t)> grow = [&](size_t from) {
    best = std::max(best, int(set.size()) - base);
    for (size_t i = from; i < cells.size(); ++i) {
      if (int(set.size()) - base + bound(i) <= best) return;
      if (!engine.fits(set, cells[i])) continue;
      set << Carrier{cells[i], false};
      grow(i + 1);
      set.removeLast();
    }
  };
  grow(0);
  return best;
}

void smallWindows(int cases) {
  const CoordinationProfile profile;
  const CompatibilityEngine engine(profile);
  std::mt19937 rng(5);
  double ratioSum = 0, greedyRatioSum = 0, worst = 1, planMsMax = 0;
  int optimalClaims = 0, belowOptimum = 0;
  for (int c = 0; c < cases; ++c) {
    const int lo = 470000 + int(rng() % 5000) * 25;
    PlanRequest request;
    request.ranges << KHzRange{lo, lo + 4000};
    const int fixed = int(rng() % 4);
    for (int i = 0; i < fixed; ++i) request.fixedKHz << lo - 2000 + int(rng() % 8000);
    request.count = 64;
    request.seed = quint32(c);
    std::vector<int> cells;
    for (int f = lo; f <= lo + 4000; f += 25) cells.push_back(f);
    const int optimum = exhaustive(engine, cells, request.fixedKHz, profile.carrierGuardKHz);

    QElapsedTimer clock;
    clock.start();
    const PlanResult result = FrequencyPlanner(profile).plan(request);
    planMsMax = std::max(planMsMax, double(clock.nsecsElapsed()) / 1e6);
    PlanRequest greedyOnly = request;
    greedyOnly.timeLimitMs = 0;
    const PlanResult greedy = FrequencyPlanner(profile).plan(greedyOnly);

    const int found = int(result.frequenciesKHz.size());
    const double ratio = optimum == 0 ? 1.0 : double(found) / optimum;
    ratioSum += ratio;
    greedyRatioSum += optimum == 0 ? 1.0 : double(greedy.frequenciesKHz.size()) / optimum;
    worst = std::min(worst, ratio);
    optimalClaims += result.optimal ? 1 : 0;
    belowOptimum += found < optimum ? 1 : 0;
    if (found > optimum) std::printf("case %d: planner %d above the exhaustive %d: a fault\n", c, found, optimum);
  }
  std::printf("small windows (4 MHz, 0-3 fixed), %d cases: planner/optimum mean %.3f, worst %.3f, below optimum "
              "in %d; greedy alone mean %.3f; planner claimed optimal in %d; slowest plan %.1f ms\n",
              cases, ratioSum / cases, worst, belowOptimum, greedyRatioSum / cases, optimalClaims, planMsMax);
}

void fullBand(int fixedCount, int count) {
  QList<ChannelRange> rows;
  for (int ch = 14; ch <= 36; ++ch) rows << ChannelRange{ch, 470 + (ch - 14) * 6, 476 + (ch - 14) * 6};
  const TvChannelTable usa(rows);
  PlanRequest request;
  request.ranges << KHzRange{470000, 608000};
  request.exclusions = PlanExclusions::tvChannels(usa, {15, 18, 21, 24, 27, 30, 33, 36});
  std::mt19937 rng(17);
  for (int i = 0; i < fixedCount; ++i) request.fixedKHz << 470000 + int(rng() % 5520) * 25;
  request.count = count;
  QElapsedTimer clock;
  clock.start();
  const PlanResult result = FrequencyPlanner().plan(request);
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  QList<Carrier> all;
  for (int f : request.fixedKHz) all << Carrier{f, true};
  for (int f : result.frequenciesKHz) all << Carrier{f, false};
  // Fixed carriers may clash among themselves; a planned one must take part in no conflict.
  int planned = 0;
  for (const Conflict& c : CompatibilityEngine().conflicts(all)) {
    bool mine = !all[c.victim].fixed;
    for (int k = 0; k < c.sourceCount; ++k) mine = mine || !all[c.sources[k]].fixed;
    planned += mine ? 1 : 0;
  }
  std::printf("full band 470-608 MHz, 8 TV channels out, %d fixed, %d asked: %lld found (greedy alone %d) in "
              "%.0f ms; conflicts with a planned carrier: %d\n",
              fixedCount, count, (long long)result.frequenciesKHz.size(), result.greedyCount, ms, planned);
}
}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  smallWindows(cases);
  fullBand(0, 64);
  fullBand(4, 64);
  fullBand(0, 24);
  return 0;
}
