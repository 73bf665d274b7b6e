#pragma once

#include "platform/slumbrix_platform.h"

// The program's entry to power-state notifications.
class Slumbrix {
 public:
  static QCoro::Task<> setStateListener(SlumbrixStateListener listener) {
    return SlumbrixPlatform::instance().setStateListener(std::move(listener));
  }
};
