/*
 * Builds ready-to-use buttons, each handed to the given parent. The two push-button builders write
 * theme colours into a style sheet through rgba and then let wire attach the action. Since the
 * colours are baked in as text, a button has to be rebuilt to take on changed ones. The other two
 * builders pass their arguments to a widget class that does its own painting.
 */
#include "my_uikits/orvik_button_factory.h"

#include "my_uikits/orvik_channel_widgets.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_theme.h"

#include <QPushButton>

namespace {
// Keeps the alpha, as an integer from 0 to 255, so a translucent theme colour stays translucent in
// the style sheet: opaque red becomes rgba(255,0,0,255).
QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

void wire(QPushButton* button, std::function<void()> action) {
  // Must run before the move below, after which the function no longer tells whether an action was
  // given.
  button->setEnabled(bool(action));
  // An empty function is left unconnected because calling one throws. The button is also the
  // context object, so the connection ends with it.
  if (action) QObject::connect(button, &QPushButton::clicked, button, std::move(action));
}
}  // namespace

QPushButton* OrvikButtonFactory::buildFilledButton(QWidget* parent, const QString& text, std::optional<QSize> size,
                                                   const QIcon& icon, std::function<void()> action) {
  auto* button = new QPushButton(icon, text, parent);
  button->setObjectName(QStringLiteral("filledButton"));
  const QColor container = VyTheme::primaryContainer();
  const QColor onContainer = VyTheme::onPrimaryContainer();
  // %1 is the resting background, %2 the text and %3 the pressed background, which is the resting
  // one with its brightness divided by 1.15.
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                       " font-size: 16px; padding: 6px 16px; }"
                                       "QPushButton:pressed { background: %3; }"
                                       "QPushButton:disabled { background: rgba(225,227,227,31);"
                                       " color: rgba(225,227,227,97); }")
                            .arg(rgba(container), rgba(onContainer), rgba(container.darker(115))));
  // Without a size, the text, icon and padding decide how large the button is.
  if (size) button->setFixedSize(*size);
  button->setCursor(Qt::PointingHandCursor);
  wire(button, std::move(action));
  return button;
}

QPushButton* OrvikButtonFactory::buildOutlinedButton(QWidget* parent, const QString& text, const QIcon& icon,
                                                     std::function<void()> action) {
  auto* button = new QPushButton(icon, text, parent);
  button->setObjectName(QStringLiteral("outlinedButton"));
  const QColor container = VyTheme::primaryContainer();
  const QColor onContainer = VyTheme::onPrimaryContainer();
  // Swaps the filled button's two colours: the on-container colour is the background here, and %2
  // serves both text and border. Pressing lightens the background instead of darkening it.
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2;"
                                       " border-radius: 6px; font-size: 16px; padding: 6px 14px; }"
                                       "QPushButton:pressed { background: %3; }"
                                       "QPushButton:disabled { background: %4; color: grey; border-color: grey; }")
                            .arg(rgba(onContainer), rgba(container), rgba(onContainer.lighter(140)),
                                 rgba(VyTheme::disabledBackground())));
  button->setCursor(Qt::PointingHandCursor);
  wire(button, std::move(action));
  return button;
}

VyFloatingActionButton* OrvikButtonFactory::buildIconFAB(const QIcon& icon, std::function<void()> action, qreal size,
                                                         QWidget* parent) {
  // The constructor takes the size first and the icon third, unlike this builder's own order.
  return new VyFloatingActionButton(size, std::move(action), icon, parent);
}

OrvikColorBlockButton* OrvikButtonFactory::buildColorBlockButton(const QColor& color, std::function<void()> action,
                                                                 QWidget* parent) {
  // No size is passed because the widget fixes itself at 18 by 18.
  return new OrvikColorBlockButton(color, std::move(action), parent);
}
