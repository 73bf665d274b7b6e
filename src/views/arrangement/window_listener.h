#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Tells its owner when the main window is minimised or restored and holds every close request back for the owner
// to confirm; closeWindow() then lets one through.
class WindowListener : public QObject {
  Q_OBJECT
 public:
  explicit WindowListener(QWidget* window, QObject* parent = nullptr);
  ~WindowListener() override;

  QWidget* window() const { return _window; }
  void setConfirmClose(bool confirm) { _confirmClose = confirm; }
  // Closes the window for good and stops listening.
  void closeWindow();

 Q_SIGNALS:
  void minimized();
  void restored();
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _window;
  bool _confirmClose = true;
  bool _closing = false;
};
