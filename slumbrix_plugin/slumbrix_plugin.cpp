/*
 * Joins the program's method channel to the platform's PowerHook. Calls from the program pass
 * through handleMethodCall to the hook, and the hook reports sleep and wake-up through sendOnSleep
 * and sendOnWokeUp, which use the same global channel and do nothing without one.
 */
#include "slumbrix_plugin.h"

#include <iostream>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace slumbrix {

std::unique_ptr<host::MethodChannel> gChannel;

void printLine(std::string_view line) {
#if defined(_WIN32)
  // The first call only measures. The length is passed because a string_view need not end in a
  // null character.
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                      static_cast<int>(wide.size()));
  std::wcout << wide << std::endl;
#else
  // stderr: the diagnostics stream, so nothing mixes into output a caller reads from stdout.
  std::cerr << line << std::endl;
#endif
}

void sendOnSleep(std::function<void()> onAnswered) {
  if (!gChannel) return;
  host::MethodChannel::ReplyHandler onReply;
  // Any reply counts as an answer, whatever it holds. An empty callback is not wrapped, since
  // calling it would throw.
  if (onAnswered) onReply = [onAnswered = std::move(onAnswered)](const host::MethodReply&) { onAnswered(); };
  gChannel->invokeMethod("onSleep", {}, std::move(onReply));
}

void sendOnWokeUp() {
  if (gChannel) gChannel->invokeMethod("onWokeUp");
}

void SlumbrixPlugin::registerWithRegistrar(host::PluginRegistrar& registrar) {
  // The channel has to exist before the plug-in, whose constructor remembers it.
  gChannel = std::make_unique<host::MethodChannel>(registrar.messenger(), "slumbrix");
  auto plugin = std::make_unique<SlumbrixPlugin>(createPowerHook());
  gChannel->setMethodCallHandler([p = plugin.get()](const host::MethodCall& call, host::MethodResponder responder) {
    p->handleMethodCall(call, responder);
  });
  registrar.addPlugin(std::move(plugin));
}

SlumbrixPlugin::SlumbrixPlugin(std::unique_ptr<PowerHook> hook) : _hook(std::move(hook)), _channel(gChannel.get()) {}

SlumbrixPlugin::~SlumbrixPlugin() {
  // The hook first: on Linux it lets go of the sleep lock while the host still listens.
  _hook.reset();
  // A later registration may have replaced the channel; that one is left alone.
  if (gChannel.get() == _channel) gChannel.reset();
}

void SlumbrixPlugin::handleMethodCall(const host::MethodCall& call, const host::MethodResponder& responder) {
  if (call.method == "getPlatformVersion") {
    responder.success(_hook->platformVersion());
  } else if (call.method == "InitWndProcHook") {
    _hook->initWndProcHook([responder] { responder.success(); });
  } else {
    responder.notImplemented();
  }
}

}  // namespace slumbrix
