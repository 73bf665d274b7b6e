/*
 * Makes the widgets and pop-up menus that channel screens share. The build functions hand their
 * arguments to a widget constructor, with callbacks moved and not copied, and return the new
 * widget without showing it. Menus take two steps: createPopupMenuItems turns texts into marked,
 * numbered items, and createPopupMenu turns those into actions. Nothing is kept between calls, so
 * the functions can run in any order.
 */
#include "my_uikits/orvik_common_ui.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

OrvikColorBgLabel* OrvikCommonUI::buildColorBgLabel(std::optional<QString> text, const QColor& color, qreal width,
                                                    QWidget* parent) {
  return new OrvikColorBgLabel(std::move(text), color, width, parent);
}

OrvikAddressLabel* OrvikCommonUI::buildAddressLabel(const QString& text, qreal width, qreal height, const QColor& color,
                                                    QWidget* parent) {
  return new OrvikAddressLabel(text, width, height, color, parent);
}

OrvikAntennaButton* OrvikCommonUI::buildAntennaButton(QWidget* parent, const QString& text, const QSizeF& size,
                                                      bool selected, std::function<void()> action) {
  return new OrvikAntennaButton(text, size, selected, std::move(action), false, parent);
}

OrvikAntennaButton* OrvikCommonUI::buildRotate90AntennaButton(QWidget* parent, bool selected,
                                                              std::function<void()> action) {
  // Taller than wide because the text is turned: the word runs along the 120 side. The `true`
  // selects that rotated form.
  return new OrvikAntennaButton(QStringLiteral("Diversity"), {27, 120}, selected, std::move(action), true, parent);
}

OrvikVerticalAntennaGroup* OrvikCommonUI::buildVerticalAntennaGroupForModel8(
    OrvikAntenna antenna, std::function<void(OrvikAntenna)> setAntenna, QWidget* parent) {
  return new OrvikVerticalAntennaGroup(antenna, std::move(setAntenna), parent);
}

OrvikMuteButton* OrvikCommonUI::buildMuteButton(QWidget* parent, bool muted, bool disabled,
                                                std::function<void()> action, qreal size) {
  return new OrvikMuteButton(muted, disabled, std::move(action), size, parent);
}

QList<OrvikPopupMenuItem> OrvikCommonUI::createPopupMenuItems(const QStringList& texts, int selected) {
  QList<OrvikPopupMenuItem> items;
  items.reserve(texts.size());
  for (int i = 1; i <= texts.size(); ++i) {
    const QString& text = texts[i - 1];
    QString shown = text;
    // With texts A and B and `selected` 2, A gets the space, B gets the mark, and the values are 1
    // and 2. Only -1 leaves the texts bare: 0 or a number past the end marks nothing but still
    // indents every item.
    if (selected != -1) shown = (i == selected ? QStringLiteral("\u29BF ") : QStringLiteral("\u3000")) + text;
    items.append({shown, i});
  }
  return items;
}

// Only builds the menu; the caller pops it up. The menu owns its actions and does not delete
// itself on closing, so it lasts until the parent goes or the caller deletes it.
QMenu* OrvikCommonUI::createPopupMenu(QWidget* parent, const QStringList& texts, int selected) {
  auto* menu = new QMenu(parent);
  menu->setStyleSheet(
      QStringLiteral("QMenu { background: #FAFAFA; padding: 4px 0; }"
                     "QMenu::item { color: black; font-size: 16px; font-weight: bold; min-height: 48px;"
                     " max-height: 48px; padding: 0 24px 0 16px; }"
                     "QMenu::item:selected { background: #E0E0E0; }"));
  for (const OrvikPopupMenuItem& item : createPopupMenuItems(texts, selected)) {
    QAction* action = menu->addAction(item.text);
    // The shown text may carry a mark or a space in front, so a choice has to be read from this
    // number and not from the text.
    action->setData(item.value);
  }
  return menu;
}

QString OrvikCommonUI::drawableText(const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  QString shown = text;
  // Each character is checked by itself, so a font that has one of the two keeps it. Both
  // replacements are one for one and leave the length unchanged.
  if (shown.contains(QChar(0xFF06)) && !metrics.inFontUcs4(0xFF06)) shown.replace(QChar(0xFF06), u'&');
  if (shown.contains(QChar(0xFF0D)) && !metrics.inFontUcs4(0xFF0D)) shown.replace(QChar(0xFF0D), u'-');
  return shown;
}
