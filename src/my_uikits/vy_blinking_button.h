#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <optional>

// The "SYNQ" button. While a pairing runs it blinks (colours swap every 500 ms), and a press while it blinks does
// nothing, so a running pairing cannot be started twice. No action means disabled.
class VyBlinkingButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kBlinkMs = 500;
  static constexpr qreal kMaxHeight = 50;

  explicit VyBlinkingButton(bool isBlinking = false, std::function<void()> onPressed = {},
                            std::optional<QSizeF> size = std::nullopt, QWidget* parent = nullptr);

  void setBlinking(bool isBlinking);
  void setOnPressed(std::function<void()> onPressed);
  // Height is capped at 50; the label is 0.46 of the height.
  void setButtonSize(std::optional<QSizeF> size);

  bool isBlinking() const { return _isBlinking; }
  bool blinkPhase() const { return _blinkPhase; }
  bool isBlinkTimerActive() const { return _blinkTimer.isActive(); }
  QSizeF buttonSize() const;
  qreal labelPixelSize() const { return 0.46 * buttonSize().height(); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _applyBlinking();
  void _toggle();
  void _handlePress();

  bool _isBlinking = false;
  bool _blinkPhase = false;
  std::function<void()> _onPressed;
  std::optional<QSizeF> _size;
  QTimer _blinkTimer;
  QVariantAnimation _phaseMix;  // 0 = phase off colours, 1 = phase on colours
};
