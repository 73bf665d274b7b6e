/*
 * Runs the program's end of the plug-in boundary: queued message delivery, loading of libraries
 * and an awaitable form of channel calls. The messenger posts its deliveries to a plain QObject,
 * so they run later from the event loop and not inside the sender's call. loadPlugin gives each
 * library a registrar of its own on the one shared messenger. invokeMethod needs no host object
 * and works through whatever channel it is given.
 */
#include "platform/platform_host.h"

#include "utils/vy_log.h"

#include <QLibrary>
#include <QObject>

#include <coroutine>
#include <optional>

namespace {
PlatformHost*& currentHost() {
  static PlatformHost* host = nullptr;
  return host;
}

// Suspends until the channel's reply comes. The reply may also come at once, inside invokeMethod (a closed host);
// the coroutine then does not suspend at all.
class ReplyAwaiter {
 public:
  ReplyAwaiter(std::shared_ptr<host::MethodChannel> channel, std::string method, host::ChannelValue arguments)
      : _channel(std::move(channel)), _method(std::move(method)), _arguments(std::move(arguments)) {}

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> waiting) {
    _channel->invokeMethod(_method, _arguments, [shared = _shared](const host::MethodReply& reply) {
      shared->reply = reply;
      // The handle is taken out before resuming, so a repeated call would find nothing to resume.
      if (const auto handle = std::exchange(shared->waiting, {})) handle.resume();
    });
    // The handle is stored only after this check. If the callback could see it during
    // invokeMethod, it would resume a coroutine that is still inside await_suspend.
    if (_shared->reply) return false;
    _shared->waiting = waiting;
    return true;
  }

  host::MethodReply await_resume() { return std::move(*_shared->reply); }

 private:
  struct Shared {
    std::optional<host::MethodReply> reply;
    std::coroutine_handle<> waiting;
  };

  std::shared_ptr<host::MethodChannel> _channel;
  std::string _method;
  host::ChannelValue _arguments;
  std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
};
}  // namespace

PlatformHost::PlatformHost()
    : _queue(std::make_unique<QObject>()),
      _messenger([queue = _queue.get()](host::HostMessenger::Task task) {
        QMetaObject::invokeMethod(queue, std::move(task), Qt::QueuedConnection);
      }),
      _programEnd(_messenger.programEnd()) {
  // With two hosts alive the first stays current; the second neither replaces it here nor clears
  // it when it goes.
  if (!currentHost()) currentHost() = this;
}

PlatformHost::~PlatformHost() {
  if (currentHost() == this) currentHost() = nullptr;
  // Plug-in objects go in reverse order of loading and while the messenger still works, because
  // their destructors may still clear handlers through it.
  for (auto it = _registrars.rbegin(); it != _registrars.rend(); ++it) (*it)->destroyPlugins();
  _messenger.close();
}

PlatformHost* PlatformHost::current() { return currentHost(); }

bool PlatformHost::loadPlugin(const QString& path, const char* registerSymbol) {
  // QLibrary does not unload when it goes out of scope, so the plug-in's code stays mapped for
  // later callbacks and for the destroy functions.
  QLibrary library(path);
  if (!library.load()) {
    logger().error(QStringLiteral("Cannot load plug-in %1: %2").arg(path, library.errorString()));
    return false;
  }
  const auto registerFn = reinterpret_cast<PluginRegisterFn>(library.resolve(registerSymbol));
  if (!registerFn) {
    logger().error(QStringLiteral("Plug-in %1 has no %2").arg(path, QLatin1String(registerSymbol)));
    library.unload();
    return false;
  }
  auto& registrar = _registrars.emplace_back(std::make_unique<host::HostRegistrar>(_messenger));
  registerFn(registrar->api());
  if (registrar->pluginCount() == 0) {
    logger().warning(QStringLiteral("Plug-in %1 registered nothing").arg(path));
    return false;
  }
  logger().info(QStringLiteral("Plug-in %1 registered").arg(path));
  return true;
}

std::size_t PlatformHost::pluginCount() const {
  std::size_t count = 0;
  for (const auto& registrar : _registrars) count += registrar->pluginCount();
  return count;
}

QCoro::Task<host::MethodReply> PlatformHost::invokeMethod(std::shared_ptr<host::MethodChannel> channel,
                                                          std::string method, host::ChannelValue arguments) {
  co_return co_await ReplyAwaiter(std::move(channel), std::move(method), std::move(arguments));
}
