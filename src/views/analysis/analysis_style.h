#pragma once

#include "my_uikits/vy_theme.h"

#include <QString>

// The analysis tabs' two-state toggles: the chosen button filled in the primary container colour.
inline QString analysisToggleStyleSheet() {
  return QStringLiteral("QPushButton:checked { background: %1; color: %2; border: 1px solid %1; }")
      .arg(VyTheme::primaryContainer().name(), VyTheme::onPrimaryContainer().name());
}
