/*
 * Takes three colours from the application palette's Active group, so an inactive window gets the
 * same ones; the disabled background is a fixed colour.
 */
#include "my_uikits/vy_theme.h"

#include <QGuiApplication>
#include <QPalette>

QColor VyTheme::primaryContainer() { return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight); }

QColor VyTheme::onPrimaryContainer() {
  return QGuiApplication::palette().color(QPalette::Active, QPalette::HighlightedText);
}

QColor VyTheme::surface() { return QGuiApplication::palette().color(QPalette::Active, QPalette::Window); }

QColor VyTheme::disabledBackground() { return QColor(0, 0, 0, qRound(0.26 * 255)); }
