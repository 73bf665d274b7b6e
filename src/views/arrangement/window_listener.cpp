/*
 * Filters the events of one window and turns minimising, restoring and held-back close requests
 * into signals; closeWindow() raises a flag that lets its own close event pass.
 */
#include "views/arrangement/window_listener.h"

#include <QCloseEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

WindowListener::WindowListener(QWidget* window, QObject* parent) : QObject(parent), _window(window) {
  if (_window) _window->installEventFilter(this);
}

WindowListener::~WindowListener() {
  if (_window) _window->removeEventFilter(this);
}

void WindowListener::closeWindow() {
  if (!_window) return;
  // Must be set before close(), which sends the close event through eventFilter() before it
  // returns.
  _closing = true;
  _window->close();
  _window->removeEventFilter(this);
}

bool WindowListener::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _window) return false;
  if (event->type() == QEvent::WindowStateChange) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Comparing old and new means that going from normal to maximised, with neither flag set,
    // emits nothing.
    const bool wasMinimized = change->oldState().testFlag(Qt::WindowMinimized);
    const bool isMinimized = _window->windowState().testFlag(Qt::WindowMinimized);
    if (isMinimized && !wasMinimized) Q_EMIT minimized();
    if (wasMinimized && !isMinimized) Q_EMIT restored();
  } else if (event->type() == QEvent::Close && _confirmClose && !_closing) {
    event->ignore();
    Q_EMIT closeRequested();
    return true;
  }
  return false;
}
