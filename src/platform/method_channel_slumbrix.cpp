/*
 * Asks the plug-in for its hook and then maps incoming power calls to listener states, answering
 * each call once the listener has finished.
 */
#include "platform/method_channel_slumbrix.h"

#include "platform/platform_host.h"
#include "utils/vy_log.h"

namespace {
// The parameters are taken by value because the coroutine may be suspended long after the calling
// lambda has returned.
QCoro::Task<> answerPowerCall(SlumbrixStateListener listener, std::string method, host::MethodResponder responder) {
  int state = 0;
  if (method == "onSleep")
    state = SlumbrixPlatform::sleepState;
  else if (method == "onWokeUp")
    state = SlumbrixPlatform::wokeUpState;
  // For other method names the state stays 0: the listener is skipped and the call is still
  // answered with success.
  if (state && listener) co_await listener(state);
  responder.success();
}
}  // namespace

QCoro::Task<> MethodChannelSlumbrix::setStateListener(SlumbrixStateListener listener) {
  PlatformHost* platformHost = PlatformHost::current();
  if (!platformHost) {
    logger().warning(QStringLiteral("No plug-in host: power events are off"));
    co_return;
  }
  const auto channel = std::make_shared<host::MethodChannel>(platformHost->messenger(), channelName);
  // The call handler is installed only after this reply has arrived.
  const host::MethodReply reply = co_await PlatformHost::invokeMethod(channel, "InitWndProcHook");
  if (!reply.isSuccess())
    logger().warning(QStringLiteral("InitWndProcHook not answered by a plug-in: power events are off"));
  channel->setMethodCallHandler([listener](const host::MethodCall& call, host::MethodResponder responder) {
    answerPowerCall(listener, call.method, std::move(responder));
  });
}
