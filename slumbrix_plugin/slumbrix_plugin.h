#pragma once

#include "platform/method_channel.h"
#include "platform/plugin_registrar.h"
#include "power_hook.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace slumbrix {

// The channel to the program, created at registration. Process-wide so that the window procedure can reach it;
// null before registration and once the plug-in object is gone.
extern std::unique_ptr<host::MethodChannel> gChannel;

// One line on the process's console (the wide stream on Windows).
void printLine(std::string_view line);

// Tells the program; onAnswered runs once it has answered (not when the plug-in is gone first).
void sendOnSleep(std::function<void()> onAnswered = {});
void sendOnWokeUp();

class SlumbrixPlugin : public host::HostPlugin {
 public:
  static void registerWithRegistrar(host::PluginRegistrar& registrar);

  explicit SlumbrixPlugin(std::unique_ptr<PowerHook> hook);
  ~SlumbrixPlugin() override;

  void handleMethodCall(const host::MethodCall& call, const host::MethodResponder& responder);

 private:
  std::unique_ptr<PowerHook> _hook;
  const host::MethodChannel* _channel = nullptr;  // the gChannel this plug-in made
};

}  // namespace slumbrix
