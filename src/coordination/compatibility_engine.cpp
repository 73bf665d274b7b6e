/*
 * Finds carriers that lie too close to each other or to an intermodulation product of the others.
 * Every calculation starts by sorting the carriers into Sorted, loops over positions in that order
 * and finds what lies inside a window by binary search. _scan examines a whole set, _scanWith only
 * what one added carrier would bring. Both turn positions back into the caller's indexes and hand
 * each conflict to a sink, whose false return ends the scan, so the public methods differ mainly
 * in what their sink keeps. No state passes between calls; the profile sets the guards and the
 * orders checked.
 */
#include "coordination/compatibility_engine.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {
// The carriers by frequency, each with its index in the caller's list.
struct Sorted {
  std::vector<int> kHz;
  // Parallel to kHz: position p holds frequency kHz[p] and came from carriers[index[p]]. Carriers
  // on 502000, 500000, 501000 give kHz {500000, 501000, 502000} and index {1, 2, 0}.
  std::vector<int> index;

  explicit Sorted(const QList<Carrier>& carriers) {
    std::vector<int> order(size_t(carriers.size()));
    std::iota(order.begin(), order.end(), 0);
    // Stable, so carriers on one frequency keep the caller's order and the scans visit them
    // predictably.
    std::stable_sort(order.begin(), order.end(),
                     [&carriers](int a, int b) { return carriers[a].kHz < carriers[b].kHz; });
    kHz.reserve(order.size());
    for (int i : order) kHz.push_back(carriers[i].kHz);
    index = std::move(order);
  }
  int size() const { return int(kHz.size()); }
  // First position at or above `kHz`.
  int lowerBound(long long f) const {
    // Takes 64 bits because sums and guard edges are computed in that width. Returns size() when
    // every carrier is below f, hence the v < n test in the callers' loops.
    return int(std::lower_bound(kHz.begin(), kHz.end(), f, [](int a, long long b) { return a < b; }) - kHz.begin());
  }
};
}  // namespace

template <class Sink>
void CompatibilityEngine::_scan(const QList<Carrier>& carriers, Sink&& sink) const {
  const Sorted s(carriers);
  const int n = s.size();
  // One carrier has no partner, and front() and back() need a non-empty list.
  if (n < 2) return;
  const long long lowest = s.kHz.front(), highest = s.kHz.back();

  // Reports every carrier (by sorted position) within `guard` of `product` that is not one of `src`.
  auto hits = [&](ImdKind kind, long long product, int guard, std::array<int, 3> src, int count) {
    // Returning true means "go on", not "hit". With carriers from 500000 to 502000 and guard 100,
    // a product on 499000 reaches only 499100 and is dropped without a search.
    if (product + guard < lowest || product - guard > highest) return true;
    for (int v = s.lowerBound(product - guard); v < n && s.kHz[v] <= product + guard; ++v) {
      // Sources are excluded by position, not by frequency, so a second carrier on a source's
      // frequency still counts as a victim.
      if (v == src[0] || v == src[1] || (count == 3 && v == src[2])) continue;
      Conflict c;
      c.kind = kind;
      c.victim = s.index[v];
      c.productKHz = int(product);
      c.sourceCount = count;
      for (int k = 0; k < count; ++k) c.sources[k] = s.index[src[k]];
      if (!sink(c)) return false;
    }
    return true;
  };

  const int cc = _profile.carrierGuardKHz;
  // Ascending order lets the inner loop stop at the first carrier beyond the guard. Each pair is
  // reported once, with the later position as victim: at guard 350, 500000 and 500350 conflict,
  // 500000 and 500351 do not.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n && s.kHz[j] - s.kHz[i] <= cc; ++j) {
      Conflict c;
      c.kind = ImdKind::carrier;
      c.victim = s.index[j];
      c.productKHz = s.kHz[i];
      c.sources[0] = s.index[i];
      c.sourceCount = 1;
      if (!sink(c)) return;
    }

  if (_profile.twoTone3) {
    const int g = _profile.twoTone3GuardKHz;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        // Both orders of a pair are visited because they give different products: 501000 and
        // 502000 make 500000 and 503000.
        if (a == b || s.kHz[a] == s.kHz[b]) continue;
        if (!hits(ImdKind::twoTone3, 2LL * s.kHz[a] - s.kHz[b], g, {a, b, -1}, 2)) return;
      }
  }
  if (_profile.threeTone3) {
    const int g = _profile.threeTone3GuardKHz;
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b) {
        const long long sum = 0LL + s.kHz[a] + s.kHz[b];
        // Only a c that puts a + b - c within reach of some carrier: c in [sum - highest - g, sum - lowest + g].
        const int from = s.lowerBound(sum - highest - g);
        // Carriers on 500000, 501000 and 503000 with g = 50 show the window: for the first two,
        // sum is 1001000 and c must lie in 497950 to 501050, so 503000, whose product would be
        // 498000, is never tried.
        for (int c = from; c < n && s.kHz[c] <= sum - lowest + g; ++c) {
          if (c == a || c == b || s.kHz[c] == s.kHz[a] || s.kHz[c] == s.kHz[b]) continue;
          if (!hits(ImdKind::threeTone3, sum - s.kHz[c], g, {a, b, c}, 3)) return;
        }
      }
  }
  if (_profile.twoTone5) {
    const int g = _profile.twoTone5GuardKHz;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        if (a == b || s.kHz[a] == s.kHz[b]) continue;
        if (!hits(ImdKind::twoTone5, 3LL * s.kHz[a] - 2LL * s.kHz[b], g, {a, b, -1}, 2)) return;
      }
  }
}

QList<Conflict> CompatibilityEngine::conflicts(const QList<Carrier>& carriers) const {
  QList<Conflict> found;
  _scan(carriers, [&found](const Conflict& c) {
    found.append(c);
    return true;
  });
  // The scan finds conflicts product by product, so they are sorted afterwards. The victim's index
  // separates carriers sharing a frequency, and unused sources stay 0, which keeps the key well
  // defined for every kind.
  auto key = [&carriers](const Conflict& c) {
    return std::make_tuple(int(c.kind), carriers[c.victim].kHz, c.victim, c.productKHz, c.sources[0], c.sources[1],
                           c.sources[2]);
  };
  std::sort(found.begin(), found.end(), [&key](const Conflict& a, const Conflict& b) { return key(a) < key(b); });
  return found;
}

bool CompatibilityEngine::isCompatible(const QList<Carrier>& carriers) const {
  bool any = false;
  _scan(carriers, [&any](const Conflict&) {
    any = true;
    return false;
  });
  return !any;
}

QList<ProductLine> CompatibilityEngine::productLines(const QList<Carrier>& carriers, int loKHz, int hiKHz) const {
  const Sorted s(carriers);
  const int n = s.size();
  std::vector<std::pair<int, int>> products;  // (kHz, kind)
  auto keep = [&](long long p, ImdKind kind) {
    // The range test comes before the cast: anything between two int bounds fits an int.
    if (p >= loKHz && p <= hiKHz) products.emplace_back(int(p), int(kind));
  };
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      if (a == b || s.kHz[a] == s.kHz[b]) continue;
      if (_profile.twoTone3) keep(2LL * s.kHz[a] - s.kHz[b], ImdKind::twoTone3);
      if (_profile.twoTone5) keep(3LL * s.kHz[a] - 2LL * s.kHz[b], ImdKind::twoTone5);
    }
  if (_profile.threeTone3)
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b) {
        const long long sum = 0LL + s.kHz[a] + s.kHz[b];
        // Solves loKHz <= sum - c <= hiKHz for c, so only third carriers whose product falls in
        // the range are visited.
        for (int c = s.lowerBound(sum - hiKHz); c < n && s.kHz[c] <= sum - loKHz; ++c) {
          if (c == a || c == b || s.kHz[c] == s.kHz[a] || s.kHz[c] == s.kHz[b]) continue;
          keep(sum - s.kHz[c], ImdKind::threeTone3);
        }
      }
  std::sort(products.begin(), products.end());
  QList<ProductLine> lines;
  for (const auto& [kHz, kind] : products) {
    // Sorting put equal products side by side, so comparing with the last line is enough. With
    // 501000, 502000 and 504000, both 2 x 501000 - 502000 and 2 x 502000 - 504000 give 500000, a
    // 2T3 line with count 2.
    if (!lines.isEmpty() && lines.last().kHz == kHz && int(lines.last().kind) == kind)
      ++lines.last().count;
    else
      lines.append({ImdKind(kind), kHz, 1});
  }
  return lines;
}

template <class Sink>
void CompatibilityEngine::_scanWith(const QList<Carrier>& carriers, int kHz, bool productsOnly, Sink&& sink) const {
  const Sorted s(carriers);
  const int n = s.size();
  // The index the new carrier would get if appended to the list.
  const int self = int(carriers.size());
  const long long x = kHz;
  // The victim arrives as a caller's index, but the sources arrive as sorted positions and are
  // translated here, a negative one becoming self.
  auto report = [&](ImdKind kind, int victim, long long product, std::array<int, 3> src, int count) {
    Conflict c;
    c.kind = kind;
    c.victim = victim;
    c.productKHz = int(product);
    c.sourceCount = count;
    for (int k = 0; k < count; ++k) c.sources[k] = src[k] < 0 ? self : s.index[src[k]];
    return sink(c);
  };
  // The placed carriers within `guard` of `product`, except the sources: victims. -1 stands for the new carrier.
  auto hitPlaced = [&](ImdKind kind, long long product, int guard, std::array<int, 3> src, int count) {
    for (int v = s.lowerBound(product - guard); v < n && s.kHz[v] <= product + guard; ++v) {
      if (v == src[0] || v == src[1] || (count == 3 && v == src[2])) continue;
      if (!report(kind, s.index[v], product, src, count)) return false;
    }
    return true;
  };
  auto near = [&](long long product, int guard) { return product - guard <= x && x <= product + guard; };
  // Positions whose frequency lies in [lo, hi].
  auto within = [&](long long lo, long long hi) {
    // Frequencies are whole kHz, so searching for hi + 1 gives the end of an inclusive range:
    // 499650 to 500350 ends at the first carrier on 500351 or above.
    return std::make_pair(s.lowerBound(lo), s.lowerBound(hi + 1));
  };

  if (!productsOnly) {
    const int g = _profile.carrierGuardKHz;
    for (auto [v, end] = within(x - g, x + g); v < end; ++v)
      if (!report(ImdKind::carrier, self, s.kHz[v], {v, -1, -1}, 1)) return;
  }
  if (_profile.twoTone3) {
    const int g = _profile.twoTone3GuardKHz;
    // First the new carrier as victim of placed pairs; the block after it makes the new carrier a
    // source, which productsOnly leaves out.
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        if (a != b && s.kHz[a] != s.kHz[b] && near(2LL * s.kHz[a] - s.kHz[b], g))
          if (!report(ImdKind::twoTone3, self, 2LL * s.kHz[a] - s.kHz[b], {a, b, -1}, 2)) return;
    if (!productsOnly)
      for (int a = 0; a < n; ++a) {
        // With a on x, both products collapse onto x itself.
        if (s.kHz[a] == x) continue;
        if (!hitPlaced(ImdKind::twoTone3, 2 * x - s.kHz[a], g, {-1, a, -1}, 2)) return;
        if (!hitPlaced(ImdKind::twoTone3, 2LL * s.kHz[a] - x, g, {a, -1, -1}, 2)) return;
      }
  }
  if (_profile.threeTone3) {
    const int g = _profile.threeTone3GuardKHz;
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b) {
        const long long sum = 0LL + s.kHz[a] + s.kHz[b];
        for (auto [c, end] = within(sum - x - g, sum - x + g); c < end; ++c) {
          if (c == a || c == b || s.kHz[c] == s.kHz[a] || s.kHz[c] == s.kHz[b]) continue;
          if (!report(ImdKind::threeTone3, self, sum - s.kHz[c], {a, b, c}, 3)) return;
        }
      }
    if (!productsOnly)
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
          // x + a - b needs both orders of the pair: x = 500000 with 501000 and 503000 gives
          // 498000 and 502000.
          if (a == b) continue;
          // x + a - b (collapses when b is on x's or a's frequency)
          if (s.kHz[b] != x && s.kHz[b] != s.kHz[a])
            if (!hitPlaced(ImdKind::threeTone3, x + s.kHz[a] - s.kHz[b], g, {-1, a, b}, 3)) return;
          // a + b - x, once per pair (collapses when x is on a's or b's frequency)
          if (b > a && x != s.kHz[a] && x != s.kHz[b])
            if (!hitPlaced(ImdKind::threeTone3, 0LL + s.kHz[a] + s.kHz[b] - x, g, {a, b, -1}, 3)) return;
        }
  }
  if (_profile.twoTone5) {
    const int g = _profile.twoTone5GuardKHz;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        if (a != b && s.kHz[a] != s.kHz[b] && near(3LL * s.kHz[a] - 2LL * s.kHz[b], g))
          if (!report(ImdKind::twoTone5, self, 3LL * s.kHz[a] - 2LL * s.kHz[b], {a, b, -1}, 2)) return;
    if (!productsOnly)
      for (int a = 0; a < n; ++a) {
        if (s.kHz[a] == x) continue;
        // The new carrier takes either role in the formula: x = 501000 and a = 502000 give 499000
        // here and 504000 below.
        if (!hitPlaced(ImdKind::twoTone5, 3 * x - 2LL * s.kHz[a], g, {-1, a, -1}, 2)) return;
        if (!hitPlaced(ImdKind::twoTone5, 3LL * s.kHz[a] - 2 * x, g, {a, -1, -1}, 2)) return;
      }
  }
}

bool CompatibilityEngine::fits(const QList<Carrier>& carriers, int kHz) const {
  bool any = false;
  _scanWith(carriers, kHz, false, [&any](const Conflict&) {
    any = true;
    return false;
  });
  return !any;
}

// Runs the same scan as fits, so the two agree. "First" follows the scan's order and is not the
// nearest or lowest conflict.
std::optional<Conflict> CompatibilityEngine::conflictWith(const QList<Carrier>& carriers, int kHz) const {
  std::optional<Conflict> found;
  _scanWith(carriers, kHz, false, [&found](const Conflict& c) {
    found = c;
    return false;
  });
  return found;
}

std::optional<Conflict> CompatibilityEngine::productHitting(const QList<Carrier>& carriers, int kHz) const {
  std::optional<Conflict> found;
  _scanWith(carriers, kHz, true, [&found](const Conflict& c) {
    found = c;
    // The scan reports self, which is no valid index into carriers, so it is replaced.
    found->victim = -1;
    return false;
  });
  return found;
}
