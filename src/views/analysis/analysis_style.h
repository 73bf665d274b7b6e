#pragma once

#include "my_uikits/vy_theme.h"

#include <QFont>
#include <QLabel>
#include <QString>

// The analysis tabs' two-state toggles: the chosen button filled in the primary container colour.
inline QString analysisToggleStyleSheet() {
  return QStringLiteral("QPushButton:checked { background: %1; color: %2; border: 1px solid %1; }")
      .arg(VyTheme::primaryContainer().name(), VyTheme::onPrimaryContainer().name());
}

// A label of the analysis tabs, in their text sizes.
inline QLabel* analysisLabel(const QString& text, QWidget* parent, int pixels = 15, bool bold = false) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixels);
  font.setBold(bold);
  label->setFont(font);
  return label;
}
