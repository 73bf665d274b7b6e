#include "coordination/free_channel_screen.h"

#include <algorithm>
#include <cstdlib>

namespace {
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Depth-first over the candidates in their order, each taken before it is left out, so the first set found of a
// size prefers the candidates given first. Stops at `cap`, or when the budget is spent.
class LargestSet {
 public:
  LargestSet(const CompatibilityEngine& engine, const QList<FreeChannelCandidate>& candidates, int cap, int budget)
      : _engine(engine), _candidates(candidates), _cap(cap), _budget(budget) {}

  // Indexes of the largest compatible set with `air` (at most cap), in candidate order.
  QList<int> run(const QList<Carrier>& air) {
    _air = air;
    _open.clear();
    // Only what fits the air alone can ever be taken.
    for (qsizetype i = 0; i < _candidates.size(); ++i)
      if (_engine.fits(_air, _candidates[i].kHz)) _open << int(i);
    // A greedy pass first: the answer when the budget runs out, and a bound that prunes the search.
    _best.clear();
    QList<Carrier> greedy = _air;
    for (int k : _open) {
      if (_best.size() >= _cap) break;
      if (!_engine.fits(greedy, _candidates[k].kHz)) continue;
      greedy << Carrier{_candidates[k].kHz, false};
      _best << k;
    }
    _chosen.clear();
    if (_best.size() < _cap) {
      if (_budget > 0)
        _dfs(0);
      else
        _cut = true;
    }
    return _best;
  }
  bool exhausted() const { return _cut; }
  int budgetLeft() const { return std::max(_budget, 0); }

 private:
  bool _spend() {
    if (--_budget >= 0) return true;
    _cut = true;
    return false;
  }

  void _dfs(qsizetype pos) {
    // Strictly larger: among sets of one size the first found, which prefers the candidates given first.
    if (_chosen.size() > _best.size()) _best = _chosen;
    if (_best.size() >= _cap || _budget < 0) return;
    for (qsizetype i = pos; i < _open.size(); ++i) {
      // Even taking every one left cannot beat what is known.
      if (_chosen.size() + (_open.size() - i) <= _best.size()) return;
      const int k = _open[i];
      if (!_spend()) return;
      if (!_engine.fits(_air, _candidates[k].kHz)) continue;
      _air << Carrier{_candidates[k].kHz, false};
      _chosen << k;
      _dfs(i + 1);
      _chosen.removeLast();
      _air.removeLast();
      if (_best.size() >= _cap || _budget < 0) return;
    }
  }

  const CompatibilityEngine& _engine;
  const QList<FreeChannelCandidate>& _candidates;
  const int _cap;
  int _budget;
  bool _cut = false;
  QList<Carrier> _air;
  QList<int> _open, _chosen, _best;
};
}  // namespace

QString FreeChannelCandidate::name() const { return two(group) + u':' + two(channel); }

QList<Carrier> FreeChannelScreening::air(const QList<FreeChannelCandidate>& candidates) const {
  QList<Carrier> all = carriers;
  for (int i : handOut) all << Carrier{candidates.value(i).kHz, false};
  return all;
}

QString FreeChannelScreening::reason(qsizetype index, const QList<FreeChannelCandidate>& candidates) const {
  if (index < 0 || index >= candidates.size() || handOut.contains(int(index))) return {};
  const std::optional<Conflict> c = hit.value(index);
  if (!c) return QStringLiteral("no receiver left");
  const qsizetype self = carriers.size() + handOut.size();
  auto name = [&](int k) -> QString {
    if (k == self) return candidates[index].name();
    if (k >= 0 && k < carriers.size()) return carrierNames.value(k);
    const qsizetype h = k - carriers.size();
    return h >= 0 && h < handOut.size() ? candidates[handOut[h]].name() : QStringLiteral("?");
  };
  const QList<Carrier> all = air(candidates);
  if (c->kind == ImdKind::carrier) {
    const int other = c->sources[0];
    const int apart = other >= 0 && other < all.size() ? std::abs(all[other].kHz - candidates[index].kHz) : 0;
    return QStringLiteral("too close to %1 (%2 kHz)").arg(name(other)).arg(apart);
  }
  QStringList sources;
  for (int k = 0; k < c->sourceCount; ++k) sources << name(c->sources[size_t(k)]);
  const QString of = sources.size() == 3 ? sources[0] + QStringLiteral(", ") + sources[1] + QStringLiteral(" and ") + sources[2]
                                         : sources.join(QStringLiteral(" and "));
  QString text = QStringLiteral("IMD: ") + imdKindName(c->kind) + QStringLiteral(" of ") + of;
  // The candidate is one of the sources: say whom the product hits.
  if (c->victim != self) text += QStringLiteral(" hits ") + name(c->victim);
  return text;
}

FreeChannelScreening FreeChannelScreen::screen(const QList<FreeChannelCandidate>& candidates,
                                               const QList<OnAirCarrier>& kept,
                                               const QList<OnAirCarrier>& takers) const {
  FreeChannelScreening result;
  const qsizetype n = candidates.size();
  result.hit.fill(std::nullopt, n);
  result.imd.fill(false, n);
  auto stayOnAir = [&](qsizetype handed) {
    result.carriers.clear();
    result.carrierNames.clear();
    auto add = [&](const OnAirCarrier& c) {
      if (c.kHz <= 0) return;
      result.carriers << Carrier{c.kHz, true};
      result.carrierNames << c.name;
    };
    for (const OnAirCarrier& c : kept) add(c);
    for (qsizetype r = handed; r < takers.size(); ++r) add(takers[r]);
  };

  qsizetype k = std::min(n, takers.size());
  if (!_engine.profile().checkFreeChannels) {
    for (qsizetype i = 0; i < k; ++i) result.handOut << int(i);
    stayOnAir(k);
    return result;
  }

  // The first k takers move, the others stay. The best set for k bounds every smaller k (more stays on air then),
  // so when it falls short the search goes straight to its size. The budget is shared by all the rounds.
  int budget = kSearchBudget;
  for (; k > 0; --k) {
    stayOnAir(k);
    LargestSet search(_engine, candidates, int(k), std::max(budget, 0));
    const QList<int> best = search.run(result.carriers);
    budget = search.budgetLeft();
    if (search.exhausted()) result.largest = false;
    if (best.size() >= k) {
      result.handOut = best;
      break;
    }
    k = best.size() + 1;  // the loop's decrement makes it best.size()
  }
  stayOnAir(result.handOut.size());
  // Handed out in the order given.
  std::sort(result.handOut.begin(), result.handOut.end());

  const QList<Carrier> after = result.air(candidates);
  for (qsizetype i = 0; i < n; ++i) {
    if (result.handOut.contains(int(i))) continue;
    result.hit[i] = _engine.conflictWith(after, candidates[i].kHz);
    result.imd[i] = result.hit[i].has_value();
  }
  return result;
}
