#include "coordination/forbidden_cells.h"

#include <algorithm>

namespace {
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
long long ceilDiv(long long a, long long b) { return -floorDiv(-a, b); }
}  // namespace

ForbiddenCells::ForbiddenCells(const CoordinationProfile& profile, int baseKHz, int cellCount)
    : _profile(profile), _baseKHz(baseKHz), _counts(size_t(std::max(0, cellCount)), 0) {}

int ForbiddenCells::cellOf(int kHz) const {
  const long long offset = 0LL + kHz - _baseKHz;
  if (offset < 0 || offset % kGridKHz != 0) return -1;
  const long long cell = offset / kGridKHz;
  return cell < cellCount() ? int(cell) : -1;
}

void ForbiddenCells::_mark(long long lo, long long hi, int scale, int delta) {
  // scale * c in [lo, hi] -> c in [ceil(lo / scale), floor(hi / scale)] -> cells on the grid.
  const long long cLo = ceilDiv(lo, scale), cHi = floorDiv(hi, scale);
  long long first = ceilDiv(cLo - _baseKHz, kGridKHz), last = floorDiv(cHi - _baseKHz, kGridKHz);
  first = std::max(first, 0LL);
  last = std::min(last, (long long)(_counts.size()) - 1);
  for (long long k = first; k <= last; ++k) _counts[size_t(k)] += delta;
}

void ForbiddenCells::place(int kHz) {
  _count(kHz, +1);
  _placed.push_back(kHz);
}

bool ForbiddenCells::remove(int kHz) {
  const auto it = std::find(_placed.begin(), _placed.end(), kHz);
  if (it == _placed.end()) return false;
  _placed.erase(it);
  _count(kHz, -1);
  return true;
}

// Each reason is counted when the last of its placed carriers arrives and uncounted when the first of them
// leaves, so the enumeration below must list every reason that involves y exactly once. `c` is the cell asked about.
void ForbiddenCells::_count(int y, int delta) {
  const std::vector<int>& s = _placed;
  const int n = int(s.size());
  const CoordinationProfile& p = _profile;

  // c too close to y.
  _near(y, p.carrierGuardKHz, 1, delta);

  if (p.twoTone3) {
    const int g = p.twoTone3GuardKHz;
    for (int i = 0; i < n; ++i) {
      const long long a = s[i];
      if (a != y) {  // else the products of y and a collapse onto their sources
        _near(2 * y - a, g, 1, delta);  // c hit by 2y - a
        _near(2 * a - y, g, 1, delta);  // c hit by 2a - y
      }
      _near(y + a, g, 2, delta);      // 2c - a hits y, 2c - y hits a
      _near(2 * a - y, g, 1, delta);  // 2a - c hits y
      _near(2 * y - a, g, 1, delta);  // 2y - c hits a
    }
  }
  if (p.twoTone5) {
    const int g = p.twoTone5GuardKHz;
    for (int i = 0; i < n; ++i) {
      const long long a = s[i];
      if (a != y) {
        _near(3 * y - 2 * a, g, 1, delta);  // c hit by 3y - 2a
        _near(3 * a - 2 * y, g, 1, delta);  // c hit by 3a - 2y
      }
      _near(y + 2 * a, g, 3, delta);  // 3c - 2a hits y
      _near(3 * a - y, g, 2, delta);  // 3a - 2c hits y
      _near(a + 2 * y, g, 3, delta);  // 3c - 2y hits a
      _near(3 * y - a, g, 2, delta);  // 3y - 2c hits a
    }
  }
  if (p.threeTone3) {
    const int g = p.threeTone3GuardKHz;
    for (int i = 0; i < n; ++i) {
      const long long a = s[i];
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const long long b = s[j];
        // c hit by y + a - b (collapses when b is on y's or a's frequency).
        if (b != y && b != a) _near(y + a - b, g, 1, delta);
        // y hit by c + a - b (collapses when b is on a's frequency).
        if (b != a) _near(y + b - a, g, 1, delta);
        // a hit by a product of c, y and b: c + y - b, c + b - y, b + y - c.
        if (b != y) {
          _near(a + b - y, g, 1, delta);
          _near(a + y - b, g, 1, delta);
        }
        _near(b + y - a, g, 1, delta);
        if (j > i) {
          // c hit by a + b - y (collapses when y is on a's or b's frequency); y hit by a + b - c.
          if (y != a && y != b) _near(a + b - y, g, 1, delta);
          _near(a + b - y, g, 1, delta);
        }
      }
    }
  }
}
