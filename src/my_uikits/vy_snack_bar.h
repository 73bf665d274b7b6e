#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;

// Short floating message at the bottom of a window. One at a time in the whole program: while one is up (until its
// duration has passed, even if it was closed early) further messages are dropped.
class VySnackBar : public QFrame {
  Q_OBJECT
 public:
  enum class Kind { message, warning };

  // Both return the bar shown, or nullptr when the message was dropped (or there is no window to show it in).
  static VySnackBar* showMessage(QWidget* context, const QString& text, int durationMs);
  static VySnackBar* showWarning(QWidget* context, const QString& text, int durationMs);

  static bool isShowing() { return _showing; }

  QString text() const;
  Kind kind() const { return _kind; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  VySnackBar(QWidget* window, const QString& text, Kind kind, int durationMs);
  static VySnackBar* _show(QWidget* context, const QString& text, int durationMs, Kind kind);
  void _place();

  static bool _showing;
  Kind _kind;
  QLabel* _label;
};
