#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// Small painted parts of the channel screens. Each shows what its owner last set on it.

// A lettered antenna square: green while that antenna is in use, grey otherwise.
class AntennaSquare : public QWidget {
  Q_OBJECT
 public:
  AntennaSquare(const QString& letter, qreal side, QWidget* parent = nullptr);
  void setLit(bool lit);
  bool isLit() const { return _lit; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _letter;
  qreal _side;
  bool _lit = false;
};

// A value in bold white monospace, as large as its box allows.
class FittedValueBox : public QWidget {
  Q_OBJECT
 public:
  FittedValueBox(const QSizeF& size, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSizeF _size;
  QString _text;
};

// A bordered frame with a grey label on the left and a value on the right; an empty value shows a settings icon.
// A press anywhere on it is reported with the global point.
class FixedFrame : public QWidget {
  Q_OBJECT
 public:
  FixedFrame(const QString& label, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return _value->text(); }
  bool showsSettingsIcon() const { return !_icon->isHidden(); }

 Q_SIGNALS:
  void pressed(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLabel* _value;
  QLabel* _icon;
};

// An on/off switch that only asks: a tap runs the action, and what it shows changes when the owner sets it.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(std::function<void()> onTap, QWidget* parent = nullptr);
  void setOn(bool on);
  bool isOn() const { return _on; }
  QSize sizeHint() const override { return {52, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _on = false;
  std::function<void()> _onTap;
};

// A thin line with rounded ends; while running, a segment sweeps along it (indeterminate progress).
class IndeterminateLine : public QWidget {
  Q_OBJECT
 public:
  IndeterminateLine(const QSize& size, QWidget* parent = nullptr);
  void setRunning(bool running);
  bool isRunning() const { return _sweep.state() == QAbstractAnimation::Running; }
  QSize sizeHint() const override { return _size; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize _size;
  QVariantAnimation _sweep;
};

// Arrow icons of the adjust buttons.
QIcon upArrowIcon();
QIcon downArrowIcon();
