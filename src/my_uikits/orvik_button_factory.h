#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;
class QWidget;
class OrvikColorBlockButton;
class VyFloatingActionButton;

// The buttons of every screen, in the theme's colours at the time they are built. No action means disabled.
class OrvikButtonFactory {
 public:
  OrvikButtonFactory() = delete;

  // Filled, primary container; a given size is fixed.
  static QPushButton* buildFilledButton(QWidget* parent, const QString& text, std::optional<QSize> size = std::nullopt,
                                        const QIcon& icon = {}, std::function<void()> action = {});
  // Outlined in primary container on an on-primary-container background.
  static QPushButton* buildOutlinedButton(QWidget* parent, const QString& text, const QIcon& icon = {},
                                          std::function<void()> action = {});
  static VyFloatingActionButton* buildIconFAB(const QIcon& icon, std::function<void()> action, qreal size,
                                              QWidget* parent = nullptr);
  static OrvikColorBlockButton* buildColorBlockButton(const QColor& color, std::function<void()> action,
                                                      QWidget* parent = nullptr);
};
