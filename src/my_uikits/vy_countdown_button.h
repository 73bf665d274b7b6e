#pragma once

#include <QAbstractButton>
#include <QTimer>

#include <functional>

// "Check" button that locks itself after a press: it counts "5s" .. "1s", shows "Check" for one more second and
// takes presses again 6 s after the one that started it. No action means disabled.
class VyCountdownButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kCountdownSeconds = 5;
  static constexpr int kTickMs = 1000;

  explicit VyCountdownButton(std::function<void()> onPressed = {}, QWidget* parent = nullptr);

  void setOnPressed(std::function<void()> onPressed);

  bool isCounting() const { return _counting; }
  int remainingSeconds() const { return _remaining; }
  // What the button reads right now.
  QString label() const;

  QSize sizeHint() const override { return {72, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _handlePress();
  void _tick();

  const QString _title = QStringLiteral("Check");
  std::function<void()> _onPressed;
  int _remaining = kCountdownSeconds;
  bool _counting = false;
  QTimer _timer;
};
