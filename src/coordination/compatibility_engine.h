#pragma once

// Intermodulation compatibility of a set of carriers, in whole kHz so no rounding decides a guard edge.
//
//   CompatibilityEngine engine(profile);
//   QList<Conflict> found = engine.conflicts({{500000}, {501000}, {502000}});
//   // two 2T3: victim 0 (500.000) hit by 2 x 501.000 - 502.000, sources {1, 2}; victim 2 by 2 x 501 - 500
//   bool ok = engine.fits(carriers, 512300);                                   // one more, without a full check
//   QList<ProductLine> lines = engine.productLines(carriers, 470000, 608000);   // for a chart, by order
//
// Products: 2T3 = 2a - b, 3T3 = a + b - c, 2T5 = 3a - 2b over distinct carriers. A carrier is hit when it lies
// within the order's guard of a product it does not take part in; exactly at the guard counts as a hit. Two carriers
// conflict (CC) when they are at most the carrier guard apart. A product that collapses onto its own source (2a - b
// or 3a - 2b with a and b on one frequency, a + b - c with c on a's or b's frequency) is no product.

#include "coordination/coordination_profile.h"

#include <QList>

#include <array>
#include <optional>

struct Carrier {
  int kHz = 0;
  bool fixed = false;  // the planner never moves it; the check treats it like any other
};

struct Conflict {
  ImdKind kind = ImdKind::carrier;
  int victim = 0;      // index into the carriers checked
  int productKHz = 0;  // the product's frequency; for CC the other carrier's
  // Indexes of the carriers that make the product, in the order of its formula (2T3: 2*[0] - [1], 2T5: 3*[0] -
  // 2*[1], 3T3: [0] + [1] - [2]); for CC the other carrier. Only the first sourceCount are used.
  std::array<int, 3> sources{};
  int sourceCount = 0;

  friend bool operator==(const Conflict&, const Conflict&) = default;
};

// Where the products of one order fall, with how many source combinations land on that frequency.
struct ProductLine {
  ImdKind kind = ImdKind::twoTone3;
  int kHz = 0;
  int count = 0;
  friend bool operator==(const ProductLine&, const ProductLine&) = default;
};

class CompatibilityEngine {
 public:
  explicit CompatibilityEngine(CoordinationProfile profile = {}) : _profile(profile) {}

  const CoordinationProfile& profile() const { return _profile; }

  // Every conflict, ordered by kind (CC, 2T3, 3T3, 2T5), then victim frequency, product and sources.
  QList<Conflict> conflicts(const QList<Carrier>& carriers) const;
  // True when conflicts() would be empty; stops at the first conflict.
  bool isCompatible(const QList<Carrier>& carriers) const;
  // True when a carrier added on `kHz` to `carriers` would take part in no conflict (conflicts among `carriers`
  // themselves do not count).
  bool fits(const QList<Carrier>& carriers, int kHz) const;
  // The first conflict a carrier added on `kHz` would take part in (the carrier spacing first, then the product
  // orders), its own index being carriers.size(); none when it fits.
  std::optional<Conflict> conflictWith(const QList<Carrier>& carriers, int kHz) const;
  // A product of `carriers` (of a checked order) within its guard of `kHz`, sources indexing `carriers`; the
  // victim is -1. None when no product reaches it.
  std::optional<Conflict> productHitting(const QList<Carrier>& carriers, int kHz) const;
  // The products of the checked orders that fall within [loKHz, hiKHz], by frequency then order.
  QList<ProductLine> productLines(const QList<Carrier>& carriers, int loKHz, int hiKHz) const;

 private:
  // Calls sink(conflict) for each conflict until it returns false.
  // Calls sink(conflict) for each conflict that a carrier on `kHz` would take part in, victim or source; its index
  // is carriers.size(). With `productsOnly` only the products of `carriers` that hit it. Stops when sink is false.
  template <class Sink>
  void _scanWith(const QList<Carrier>& carriers, int kHz, bool productsOnly, Sink&& sink) const;
  template <class Sink>
  void _scan(const QList<Carrier>& carriers, Sink&& sink) const;

  CoordinationProfile _profile;
};
