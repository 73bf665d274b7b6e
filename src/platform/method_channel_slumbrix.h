#pragma once

#include "platform/slumbrix_platform.h"

// Power-state notifications over the method channel "slumbrix" of the running plug-in host.
class MethodChannelSlumbrix : public SlumbrixPlatform {
 public:
  static constexpr const char* channelName = "slumbrix";

  // Asks the plug-in for its hook ("InitWndProcHook"), then hands "onSleep" and "onWokeUp" to the listener. A later
  // call replaces the listener.
  QCoro::Task<> setStateListener(SlumbrixStateListener listener) override;
};
