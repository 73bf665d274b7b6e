#pragma once

#include "my_uikits/orvik_channel_widgets.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFont;
class QMenu;

struct OrvikPopupMenuItem {
  QString text;
  int value = 0;  // 1-based position in the caller's list
  bool operator==(const OrvikPopupMenuItem&) const = default;
};

// Builders for the elements the channel screens share. They keep no state; the widgets they return show what the
// caller last set on them.
class OrvikCommonUI {
 public:
  OrvikCommonUI() = delete;

  // No text: a cycling digit stands in until the caller sets one.
  static OrvikColorBgLabel* buildColorBgLabel(std::optional<QString> text, const QColor& color, qreal width,
                                              QWidget* parent = nullptr);
  static OrvikAddressLabel* buildAddressLabel(const QString& text, qreal width, qreal height,
                                              const QColor& color = Qt::black, QWidget* parent = nullptr);
  static OrvikAntennaButton* buildAntennaButton(QWidget* parent, const QString& text, const QSizeF& size, bool selected,
                                                std::function<void()> action);
  static OrvikAntennaButton* buildRotate90AntennaButton(QWidget* parent, bool selected, std::function<void()> action);
  // The antenna selector of the synq8-type receivers, showing `antenna` and asking for a new one through
  // `setAntenna`. A channel without a state holder passes phase and no action: "Diversity" shows and taps do
  // nothing.
  static OrvikVerticalAntennaGroup* buildVerticalAntennaGroupForModel8(OrvikAntenna antenna,
                                                                       std::function<void(OrvikAntenna)> setAntenna,
                                                                       QWidget* parent = nullptr);
  static OrvikMuteButton* buildMuteButton(QWidget* parent, bool muted, bool disabled, std::function<void()> action,
                                          qreal size);

  // Items for a pop-up menu. With `selected` (1-based) the chosen item is marked "⦿ " and the others get an
  // ideographic space in front so all texts stay aligned.
  static QList<OrvikPopupMenuItem> createPopupMenuItems(const QStringList& texts, int selected = -1);
  // A menu of those items; each action's data() is the item's value.
  static QMenu* createPopupMenu(QWidget* parent, const QStringList& texts, int selected = -1);
  // `text` with its full-width "＆" and "－" as "&" and "-" where `font` cannot draw them: a box in their place
  // helps nobody.
  static QString drawableText(const QString& text, const QFont& font);
};
