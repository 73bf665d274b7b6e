#pragma once

// For every cell of a 25 kHz grid, how many reasons forbid a new carrier there given the carriers placed so far:
// a carrier within the carrier guard, a product of the placed carriers within its guard, or a product the new
// carrier would make with them landing within guard of a placed carrier. A cell with no reason can take a carrier
// and the set stays compatible. Placing and removing a carrier only counts the reasons it takes part in, so a
// search can try and undo moves cheaply.
//
//   ForbiddenCells cells(profile, 470000, 5521);   // 470.000 .. 608.000 MHz
//   cells.place(500000);                            // fixed carriers may lie off the grid
//   if (cells.isFree(k)) cells.place(cells.cellKHz(k));
//   cells.remove(500000);

#include "coordination/coordination_profile.h"

#include <vector>

class ForbiddenCells {
 public:
  static constexpr int kGridKHz = 25;

  // `baseKHz` must lie on the grid (a multiple of 25 kHz).
  ForbiddenCells(const CoordinationProfile& profile, int baseKHz, int cellCount);

  int cellCount() const { return int(_counts.size()); }
  int cellKHz(int cell) const { return _baseKHz + cell * kGridKHz; }
  // The cell on `kHz`, or -1 when it lies off the grid or outside it.
  int cellOf(int kHz) const;
  int reasons(int cell) const { return _counts[size_t(cell)]; }
  bool isFree(int cell) const { return _counts[size_t(cell)] == 0; }

  void place(int kHz);
  // Removes one placed carrier on `kHz`; false when there is none.
  bool remove(int kHz);
  const std::vector<int>& placed() const { return _placed; }

 private:
  // Adds `delta` to every reason that involves `y` and the carriers in _placed (y itself not among them).
  void _count(int y, int delta);
  // Cells c with lo <= scale * c <= hi (kHz).
  void _mark(long long lo, long long hi, int scale, int delta);
  // Cells within `guard` of `center`: |scale * c - center| <= guard.
  void _near(long long center, int guard, int scale, int delta) { _mark(center - guard, center + guard, scale, delta); }

  CoordinationProfile _profile;
  int _baseKHz;
  std::vector<int> _counts;
  std::vector<int> _placed;
};
