// The compatibility check of a full rack: 64 carriers, every 3rd-order product (64 x 63 two-transmitter and
// 2016 x 62 three-transmitter, about 129 000) and the 5th-order ones, each looked up among the carriers.
// Spread: 64 carriers at random across 470-608 MHz (few conflicts). Packed: 64 carriers in 470-486 MHz (the
// check lists tens of thousands of conflicts, so the cost of reporting them shows).

#include "coordination/compatibility_engine.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

namespace {
QList<Carrier> randomCarriers(std::mt19937& rng, int loKHz, int hiKHz, int n) {
  std::set<int> picked;
  const int cells = (hiKHz - loKHz) / 25 + 1;
  while (int(picked.size()) < n) picked.insert(loKHz + int(rng() % uint(cells)) * 25);
  QList<Carrier> carriers;
  for (int f : picked) carriers << Carrier{f, false};
  std::shuffle(carriers.begin(), carriers.end(), rng);
  return carriers;
}

void run(const char* name, int loKHz, int hiKHz) {
  const CompatibilityEngine engine;
  std::mt19937 rng(42);
  std::vector<double> ms;
  qsizetype conflicts = 0;
  for (int round = 0; round < 60; ++round) {
    const QList<Carrier> carriers = randomCarriers(rng, loKHz, hiKHz, 64);
    QElapsedTimer clock;
    clock.start();
    const QList<Conflict> found = engine.conflicts(carriers);
    ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    conflicts += found.size();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-7s 64 carriers in %.0f-%.0f MHz, %zu sets: conflicts() median %.2f ms, max %.2f ms, "
              "%.0f conflicts per set on average\n",
              name, loKHz / 1000.0, hiKHz / 1000.0, ms.size(), ms[ms.size() / 2], ms.back(),
              double(conflicts) / double(ms.size()));
}
}  // namespace

int main() {
  std::printf("third-order products of 64 carriers: %d (2T3) + %d (3T3)\n", 64 * 63, 64 * 63 / 2 * 62);
  run("spread", 470000, 608000);
  run("packed", 470000, 486000);
  return 0;
}
