#pragma once

#include "orvik_connect/orvik_model.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class VyLoadingText;

// The small widgets OrvikCommonUI and OrvikButtonFactory build. Each shows what its owner last set; the owner binds
// them to a channel's state holder.

// A filled square of one colour that runs an action on a tap (the line colour picker's swatches).
class OrvikColorBlockButton : public QAbstractButton {
  Q_OBJECT
 public:
  OrvikColorBlockButton(const QColor& color, std::function<void()> onTap, QWidget* parent = nullptr);
  QColor color() const { return _color; }
  void setColor(const QColor& color);
  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _color;
  std::function<void()> _onTap;
};

// A value on a coloured box; while the value is not known yet a cycling digit stands in for it.
class OrvikColorBgLabel : public QWidget {
  Q_OBJECT
 public:
  OrvikColorBgLabel(std::optional<QString> text, const QColor& color, qreal width, QWidget* parent = nullptr);

  void setText(std::optional<QString> text);
  std::optional<QString> text() const { return _text; }
  void setColor(const QColor& color);
  QColor color() const { return _color; }
  bool isLoading() const { return !_text.has_value(); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QFont _textFont() const;

  std::optional<QString> _text;
  QColor _color;
  qreal _width;
  VyLoadingText* _loading;
};

// A bus address in white bold monospace on a dark box, the text as large as the box allows.
class OrvikAddressLabel : public QWidget {
  Q_OBJECT
 public:
  OrvikAddressLabel(const QString& text, qreal width, qreal height, const QColor& color = Qt::black,
                    QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return _text; }
  void setColor(const QColor& color);
  QColor color() const { return _color; }
  // The font size that fits the text in the box; what is drawn.
  qreal fittedPixelSize() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  QSizeF _size;
  QColor _color;
};

// One antenna choice: filled in the primary container colour when selected, light grey otherwise. The rotated form
// reads from top to bottom (turned a quarter clockwise).
class OrvikAntennaButton : public QAbstractButton {
  Q_OBJECT
 public:
  OrvikAntennaButton(const QString& text, const QSizeF& size, bool selected, std::function<void()> onTap,
                     bool rotated = false, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  bool isRotated() const { return _rotated; }
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  QColor backgroundColor() const;
  QColor textColor() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSizeF _size;
  bool _selected;
  bool _rotated;
  std::function<void()> _onTap;
};

// "A", "Diversity" and "B" stacked, exactly one selected. A tap asks for that mode through the action; what is
// shown changes only when the owner sets the mode the channel then holds. Without an action taps do nothing.
class OrvikVerticalAntennaGroup : public QWidget {
  Q_OBJECT
 public:
  explicit OrvikVerticalAntennaGroup(OrvikAntenna antenna = OrvikAntenna::phase,
                                     std::function<void(OrvikAntenna)> onSelect = {}, QWidget* parent = nullptr);

  void setAntenna(OrvikAntenna antenna);
  OrvikAntenna antenna() const { return _antenna; }
  void setOnSelect(std::function<void(OrvikAntenna)> onSelect) { _onSelect = std::move(onSelect); }
  OrvikAntennaButton* button(OrvikAntenna mode) const;

 private:
  void _select(OrvikAntenna mode);
  void _showAntenna();

  OrvikAntenna _antenna;
  std::function<void(OrvikAntenna)> _onSelect;
  OrvikAntennaButton* _a;
  OrvikAntennaButton* _diversity;
  OrvikAntennaButton* _b;
};

// Square mute toggle showing the muted-speaker picture: amber while muted, dimmed while disabled (QWidget's own
// enabled state, so a disabled button takes no taps).
class OrvikMuteButton : public QAbstractButton {
  Q_OBJECT
 public:
  OrvikMuteButton(bool muted, bool disabled, std::function<void()> onTap, qreal size, QWidget* parent = nullptr);

  void setMuted(bool muted);
  bool isMuted() const { return _muted; }
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  QColor backgroundColor() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _muted;
  std::function<void()> _onTap;
  qreal _size;
};
