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

// 1400 x 830 times the scale factor when the screen's visible frame has room for it, otherwise each side as long as
// the visible frame allows but not below 1000 x 750; 1400 x 830 unscaled when no screen is known. The minimum is
// always 1000 x 750 and there is no maximum.
WindowSizePlan initWindowSize(const std::optional<ScreenInfo>& screen);
