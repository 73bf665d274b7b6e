#pragma once

#include "platform/byte_messenger.h"
#include "platform/plugin_host_api.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace host {

// The program's messenger with two ends: what the program sends goes to the handlers plug-ins set through the C
// table, and what plug-ins send goes to the program's handlers. Every delivery is queued through the task runner
// (the program's event loop), so a handler never runs inside the send that caused it.
// Single-threaded: use it, and let plug-ins use it, only on the thread the runner runs tasks on.
class HostMessenger {
 public:
  using Task = std::function<void()>;
  using TaskRunner = std::function<void(Task task)>;

  explicit HostMessenger(TaskRunner post);
  ~HostMessenger();
  HostMessenger(const HostMessenger&) = delete;
  HostMessenger& operator=(const HostMessenger&) = delete;

  // The program's end. Its replies are called exactly once: with the answer, or at close() with an empty answer
  // when none came; after close() a send is answered at once with an empty answer.
  std::shared_ptr<ByteMessenger> programEnd() const;
  // The plug-ins' end, handed out through registrars.
  const PluginHostMessengerApi* pluginApi() const;

  // Stops all traffic for good: handlers are dropped, the program's waiting replies are called, and the plug-ins'
  // waiting replies get their closing call (NULL). Destroy the plug-ins first.
  void close();
  bool isClosed() const;

  struct State;  // shared by both ends, so an end outliving the messenger finds it closed

 private:
  std::shared_ptr<State> _state;
};

// One plug-in's registrar: hands out the plug-ins' end of the messenger and owns the plug-in objects registered
// through it.
class HostRegistrar {
 public:
  explicit HostRegistrar(const HostMessenger& messenger);
  ~HostRegistrar();
  HostRegistrar(const HostRegistrar&) = delete;
  HostRegistrar& operator=(const HostRegistrar&) = delete;

  PluginRegistrarRef api() const { return &_api; }
  std::size_t pluginCount() const { return _plugins.size(); }
  // Destroys the plug-in objects, newest first.
  void destroyPlugins();

 private:
  static const PluginHostMessengerApi* messengerOf(void* context);
  static void addPluginTo(void* context, void* plugin, void (*destroy)(void* plugin));

  PluginHostRegistrarApi _api{};
  const PluginHostMessengerApi* _messenger;
  std::vector<std::pair<void*, void (*)(void*)>> _plugins;
};

}  // namespace host
