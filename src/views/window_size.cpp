#include "views/window_size.h"

#include "utils/vy_console.h"

WindowSizePlan initWindowSize(const std::optional<ScreenInfo>& screen) {
  WindowSizePlan plan{QSize(1400, 830), QSize(1000, 750)};
  if (screen) {
    VyConsole::print(QStringLiteral("visibleFrame: %1, %2, scaleFactor: %3")
                         .arg(screen->visibleFrame.width())
                         .arg(screen->visibleFrame.height())
                         .arg(screen->scaleFactor));
    const int width = screen->frame.width() >= 1400 ? 1400 : 1000;
    const int height = screen->frame.height() >= 830 ? 830 : 750;
    plan.size = QSize(qRound(width * screen->scaleFactor), qRound(height * screen->scaleFactor));
  }
  VyConsole::print(QStringLiteral("setWindowMinSize: 1000.0, 750.0"));
  VyConsole::print(QStringLiteral("setWindowFrame: %1, %2").arg(plan.size.width()).arg(plan.size.height()));
  return plan;
}
