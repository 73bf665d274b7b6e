#pragma once

#include <QSize>

#include <optional>

// The screen that holds the window, in physical pixels, and its scale factor.
struct ScreenInfo {
  QSize frame;
  QSize visibleFrame;
  double scaleFactor = 1.0;
};

struct WindowSizePlan {
  QSize size;     // physical pixels (already multiplied by the scale factor)
  QSize minimum;  // logical pixels
};

// 1400 x 830 when the screen has room for it (1000 x 750 otherwise), times the scale factor; 1400 x 830
// unscaled when no screen is known. The minimum is always 1000 x 750 and there is no maximum.
WindowSizePlan initWindowSize(const std::optional<ScreenInfo>& screen);
