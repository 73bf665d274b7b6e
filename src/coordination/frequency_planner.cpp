#include "coordination/frequency_planner.h"

#include "coordination/forbidden_cells.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
long long ceilDiv(long long a, long long b) { return -floorDiv(-a, b); }

class Search {
 public:
  Search(ForbiddenCells& cells, std::vector<int> open, int count, Clock::time_point deadline, quint32 seed,
         int spacingKHz, const std::atomic<bool>* stop)
      : _cells(cells),
        _open(std::move(open)),
        _count(count),
        _deadline(deadline),
        _rng(seed),
        _spacingCells(spacingKHz / ForbiddenCells::kGridKHz),
        _stop(stop) {}

  bool stopped() const { return _stop && _stop->load(std::memory_order_relaxed); }

  const std::vector<int>& best() const { return _best; }
  bool done() const { return int(_best.size()) >= _count; }

  int greedyPasses() {
    std::vector<std::vector<int>> orders;
    orders.push_back(_open);
    orders.emplace_back(_open.rbegin(), _open.rend());
    std::vector<int> outsideIn;
    for (size_t lo = 0, hi = _open.size(); lo < hi;) {
      outsideIn.push_back(_open[lo++]);
      if (lo < hi) outsideIn.push_back(_open[--hi]);
    }
    orders.push_back(std::move(outsideIn));
    for (int i = 0; i < 4; ++i) {
      std::vector<int> shuffled = _open;
      std::shuffle(shuffled.begin(), shuffled.end(), _rng);
      orders.push_back(std::move(shuffled));
    }
    for (const std::vector<int>& order : orders) {
      _clear();
      _fill(order, 0);
      _keepIfBetter();
      if (done() || _timeUp(true)) break;
    }
    _restore(_best);
    return int(_best.size());
  }

  // Branch and bound over the open cells in ascending order; true when it ran to its end.
  bool exhaustive() {
    _clear();
    _stopped = false;
    _dfs(0);
    _restore(_best);
    return !_stopped;
  }

  // Swap search: take one carrier out and look for two that fit in the room it leaves (a gain), else move it to
  // another free cell (a sideways step, so the search wanders across equal sets); now and then a kick takes two
  // or three out and refills from a random point.
  void localSearch() {
    _restore(_best);
    std::vector<int> freed, removed, added;
    unsigned sinceGain = 0;
    while (!done() && !_timeUp(true) && !_chosen.empty()) {
      if (++sinceGain % 64 == 0) {
        _kick(removed, added);
        continue;
      }
      const int v = _chosen[_rng() % _chosen.size()];
      _drop(v);
      freed.clear();
      for (int cell : _open)
        if (_cells.isFree(cell)) freed.push_back(cell);
      std::shuffle(freed.begin(), freed.end(), _rng);
      if (freed.size() > kSwapCandidates) freed.resize(kSwapCandidates);
      bool gained = false;
      for (size_t i = 0; i < freed.size() && !gained; ++i) {
        _add(freed[i]);
        for (size_t j = 0; j < freed.size(); ++j)
          if (j != i && _cells.isFree(freed[j])) {
            _add(freed[j]);
            gained = true;
            break;
          }
        if (!gained) _drop(freed[i]);
      }
      if (gained) {
        _fill(freed, 0);
        _keepIfBetter();
        sinceGain = 0;
        continue;
      }
      // Sideways: any free cell other than where it was, else back.
      int to = v;
      for (int cell : freed)
        if (cell != v) {
          to = cell;
          break;
        }
      _add(to);
    }
    _restore(_best);
  }

 private:
  static constexpr size_t kSwapCandidates = 24;

  // Two or three out, refilled from a random point of the band; kept unless it lost a carrier.
  void _kick(std::vector<int>& removed, std::vector<int>& added) {
    const size_t before = _chosen.size();
    removed.clear();
    added.clear();
    const int take = std::min<int>(int(_chosen.size()), 2 + int(_rng() % 2));
    for (int i = 0; i < take; ++i) {
      const int cell = _chosen[_rng() % _chosen.size()];
      removed.push_back(cell);
      _drop(cell);
    }
    const size_t start = _rng() % _open.size();
    for (size_t i = 0; i < _open.size() && int(_chosen.size()) < _count; ++i) {
      const int cell = _open[(start + i) % _open.size()];
      if (!_cells.isFree(cell)) continue;
      _add(cell);
      added.push_back(cell);
    }
    if (_chosen.size() >= before) {
      _keepIfBetter();
      return;
    }
    for (int cell : added) _drop(cell);
    for (int cell : removed) _add(cell);
  }

  void _add(int cell) {
    _cells.place(_cells.cellKHz(cell));
    _chosen.push_back(cell);
  }
  void _drop(int cell) {
    _cells.remove(_cells.cellKHz(cell));
    _chosen.erase(std::find(_chosen.begin(), _chosen.end(), cell));
  }
  void _clear() {
    while (!_chosen.empty()) _drop(_chosen.back());
  }
  void _restore(const std::vector<int>& set) {
    _clear();
    for (int cell : set) _add(cell);
  }
  void _keepIfBetter() {
    if (_chosen.size() > _best.size()) _best = _chosen;
  }
  void _fill(const std::vector<int>& order, size_t from) {
    for (size_t i = from; i < order.size() && int(_chosen.size()) < _count; ++i)
      if (_cells.isFree(order[i])) _add(order[i]);
  }

  // A step of the exhaustive search costs less than reading the clock, so there it is read every 256 steps;
  // the greedy passes and the swap search read it at every move (`now`), each being far costlier.
  bool _timeUp(bool now) {
    if (!now && (++_steps & 255) != 0) return _late;
    _late = stopped() || Clock::now() >= _deadline;
    return _late;
  }

  // No more carriers than fit at the carrier spacing among the free cells from position `pos` on.
  int _spacingBound(size_t pos) const {
    int n = 0, last = -1;
    for (size_t i = pos; i < _open.size(); ++i) {
      const int cell = _open[i];
      if (!_cells.isFree(cell) || (last >= 0 && cell - last <= _spacingCells)) continue;
      ++n;
      last = cell;
    }
    return n;
  }

  void _dfs(size_t pos) {
    _keepIfBetter();
    if (done()) return;
    if (_timeUp(false)) {
      _stopped = true;
      return;
    }
    if (int(_chosen.size()) + _spacingBound(pos) <= int(_best.size())) return;
    for (size_t i = pos; i < _open.size(); ++i) {
      const int cell = _open[i];
      if (!_cells.isFree(cell)) continue;
      _add(cell);
      _dfs(i + 1);
      _drop(cell);
      if (done() || _stopped) return;
      if (int(_chosen.size()) + _spacingBound(i + 1) <= int(_best.size())) return;
    }
  }

  ForbiddenCells& _cells;
  const std::vector<int> _open;
  const int _count;
  const Clock::time_point _deadline;
  std::mt19937 _rng;
  const int _spacingCells;
  const std::atomic<bool>* const _stop;
  std::vector<int> _chosen, _best;
  unsigned _steps = 0;
  bool _late = false;
  bool _stopped = false;
};
}  // namespace

PlanResult FrequencyPlanner::plan(const PlanRequest& request) const {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, request.timeLimitMs));
  PlanResult result;
  long long lo = 0, hi = -1;
  for (const KHzRange& r : request.ranges) {
    if (r.hi < r.lo) continue;
    if (hi < lo) {
      lo = r.lo;
      hi = r.hi;
    }
    lo = std::min<long long>(lo, r.lo);
    hi = std::max<long long>(hi, r.hi);
  }
  result.optimal = true;  // until there is something to search
  if (hi < lo || request.count <= 0) return result;
  const long long base = ceilDiv(lo, kGridKHz) * kGridKHz;
  const long long cellCount = hi < base ? 0 : (hi - base) / kGridKHz + 1;
  if (cellCount <= 0) return result;
  if (cellCount > kMaxCells) {
    result.optimal = false;
    result.tooLarge = true;
    return result;
  }

  ForbiddenCells cells(_profile, int(base), int(cellCount));
  for (int f : request.fixedKHz) cells.place(f);
  std::vector<char> allowed(size_t(cellCount), 0);
  for (const KHzRange& r : request.ranges)
    for (long long k = std::max(0LL, ceilDiv(r.lo - base, kGridKHz)); k <= floorDiv(r.hi - base, kGridKHz) && k < cellCount;
         ++k)
      allowed[size_t(k)] = 1;
  for (const KHzRange& r : request.exclusions)
    for (long long k = std::max(0LL, ceilDiv(r.lo - base, kGridKHz)); k <= floorDiv(r.hi - base, kGridKHz) && k < cellCount;
         ++k)
      allowed[size_t(k)] = 0;
  // Fixed carriers never move, so what they forbid stays forbidden.
  std::vector<int> open;
  for (int k = 0; k < int(cellCount); ++k)
    if (allowed[size_t(k)] && cells.isFree(k)) open.push_back(k);
  result.candidateCells = int(open.size());
  if (open.empty()) return result;

  Search search(cells, open, request.count, deadline, request.seed, _profile.carrierGuardKHz, request.stop);
  result.greedyCount = search.greedyPasses();
  bool searchedAll = false;
  if (!search.done() && request.timeLimitMs > 0 && !search.stopped()) {
    if (int(open.size()) <= kExhaustiveCells) searchedAll = search.exhaustive();
    if (!searchedAll) search.localSearch();
  }
  result.optimal = searchedAll || search.done();
  result.cutShort = !result.optimal && search.stopped();
  for (int cell : search.best()) result.frequenciesKHz.append(cells.cellKHz(cell));
  std::sort(result.frequenciesKHz.begin(), result.frequenciesKHz.end());
  return result;
}
