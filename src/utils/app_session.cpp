#include "utils/app_session.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
AppSession* gCurrent = nullptr;

std::unique_ptr<AppSession>& fallbackSlot() {
  static std::unique_ptr<AppSession> fallback;
  return fallback;
}

void endFallback() { fallbackSlot().reset(); }
}  // namespace

AppSession::AppSession() : _previous(gCurrent) { gCurrent = this; }

AppSession::~AppSession() {
  _end();
  if (gCurrent == this) gCurrent = _previous;
}

bool AppSession::exists() { return gCurrent != nullptr; }

AppSession& AppSession::current() {
  if (gCurrent) return *gCurrent;
  fallbackSlot() = std::make_unique<AppSession>();
  // Ended by QCoreApplication's destructor before Qt's own teardown; without an application object, at exit.
  if (QCoreApplication::instance()) qAddPostRoutine(endFallback);
  return *gCurrent;
}

void AppSession::_end() {
  // Newest first. A destructor may look up something already gone and so make it again; that goes next.
  while (!_slots.empty()) {
    Slot slot = std::move(_slots.back());
    _slots.pop_back();
    slot.object.reset();
    // State holders go through deleteLater; deliver that now, while what they use is still here.
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
