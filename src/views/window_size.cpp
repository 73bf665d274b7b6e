#include "views/window_size.h"

#include "utils/vy_console.h"

#include <algorithm>

WindowSizePlan initWindowSize(const std::optional<ScreenInfo>& screen) {
  WindowSizePlan plan{QSize(1400, 830), QSize(1000, 750)};
  if (screen) {
    VyConsole::print(QStringLiteral("visibleFrame: %1, %2, scaleFactor: %3")
                         .arg(screen->visibleFrame.width())
                         .arg(screen->visibleFrame.height())
                         .arg(screen->scaleFactor));
    // 1400 x 830 where the screen's free area has room for it; on a smaller screen (a 1366 x 768 laptop) as much of
    // that area as there is, never below the minimum.
    const auto fit = [scale = screen->scaleFactor](int preferred, int minimum, int available) {
      const int wanted = qRound(preferred * scale);
      return available >= wanted ? wanted : std::max(qRound(minimum * scale), available);
    };
    plan.size = QSize(fit(1400, 1000, screen->visibleFrame.width()), fit(830, 750, screen->visibleFrame.height()));
  }
  VyConsole::print(QStringLiteral("setWindowMinSize: 1000.0, 750.0"));
  VyConsole::print(QStringLiteral("setWindowFrame: %1, %2").arg(plan.size.width()).arg(plan.size.height()));
  return plan;
}
