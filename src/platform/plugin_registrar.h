#pragma once

#include "platform/byte_messenger.h"
#include "platform/plugin_host_api.h"

#include <memory>

namespace host {

// Base of the objects a plug-in hands to its registrar; the host destroys them before it closes its messenger.
class HostPlugin {
 public:
  virtual ~HostPlugin() = default;
};

// The plug-in's view of the registrar its registration export was handed. All it learns of the program is this
// C table; messages cross as bytes.
class PluginRegistrar {
 public:
  explicit PluginRegistrar(PluginRegistrarRef registrar);

  // False for a null registrar or one speaking another interface version; then there is no messenger.
  bool isValid() const { return _messenger != nullptr; }
  // The host's messenger. Replies still waiting when the host closes are dropped uncalled, and responders left
  // over once this messenger is gone answer nothing.
  std::shared_ptr<ByteMessenger> messenger() const { return _messenger; }
  void addPlugin(std::unique_ptr<HostPlugin> plugin);

 private:
  PluginRegistrarRef _registrar;
  std::shared_ptr<ByteMessenger> _messenger;
};

}  // namespace host
