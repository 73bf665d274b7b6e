#pragma once

#include <QObject>

// A signal with no state of its own, for a coroutine to await something that may be destroyed before it signals:
// the relay lives in the coroutine's frame, so a pending wait always ends.
class VySignalRelay : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void fire() { Q_EMIT fired(); }
 Q_SIGNALS:
  void fired();
};
