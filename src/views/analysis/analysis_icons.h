#pragma once

#include <QIcon>

// The small drawn icons of the analysis tabs, in the theme's on-primary-container colour.
namespace AnalysisIcons {
enum class Arrow { left, right, up, down };
QIcon arrow(Arrow direction);
// A stopwatch face for the elapsed time over the chart.
QPixmap clock(int size, const QColor& color);
}  // namespace AnalysisIcons
