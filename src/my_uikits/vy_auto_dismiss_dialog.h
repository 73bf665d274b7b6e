#pragma once

#include "my_uikits/vy_modal_card.h"

#include <QTimer>

// Colour style of the self-closing dialog. The position decides the colour: white, then amber, then red.
enum class VyDialogStyle { info, warning, error };

// A short notice that closes itself (result Accepted) after a few seconds; the backdrop stays clear.
class VyAutoDismissDialog : public VyModalCard {
  Q_OBJECT
 public:
  VyAutoDismissDialog(const QString& text, int seconds, VyDialogStyle style, QWidget* parent = nullptr);

  // Opens the 3-second warning over the parent's window. The dialog deletes itself when it closes.
  static VyAutoDismissDialog* showWarning(QWidget* parent, const QString& text);

  static QColor backgroundFor(VyDialogStyle style);

  QString text() const { return _text; }
  VyDialogStyle style() const { return _style; }
  bool isCloseTimerActive() const { return _closeTimer.isActive(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString _text;
  VyDialogStyle _style;
  QTimer _closeTimer;
};
