/*
 * Wraps the host's C function table as a ByteMessenger for code inside the plug-in. An outgoing
 * message carries its heap-allocated reply callback through userData, and onReply takes it back.
 * An incoming one reaches a Handler owned by the wrapper's map and gets a responder bound to the
 * message's id. PluginRegistrar creates the wrapper only once the version and the function
 * pointers have been checked.
 */
#include "platform/plugin_registrar.h"

#include <map>
#include <string>
#include <utility>

namespace host {
namespace {

// Alive as long as the messenger wrapper; responders that outlive it fall silent instead of calling a host that
// may be gone.
struct Link {
  const PluginHostMessengerApi* api;
};

class CApiMessenger final : public ByteMessenger {
 public:
  explicit CApiMessenger(const PluginHostMessengerApi* api) : _link(std::make_shared<Link>(Link{api})) {}

  ~CApiMessenger() override {
    for (const auto& [channel, handler] : _handlers)
      _link->api->setMessageHandler(_link->api->context, channel.c_str(), nullptr, nullptr);
  }

  void send(const std::string& channel, ByteView message, ByteReply reply) override {
    auto box = reply ? std::make_unique<ByteReply>(std::move(reply)) : nullptr;
    const auto* api = _link->api;
    // Ownership passes only when the host accepts the message; after a 0 no reply call comes, and
    // box frees the callback here.
    if (api->send(api->context, channel.c_str(), message.data(), message.size(),
                  box ? &CApiMessenger::onReply : nullptr, box.get()))
      box.release();  // onReply owns it now
  }

  void setMessageHandler(const std::string& channel, ByteMessageHandler handler) override {
    const auto* api = _link->api;
    if (!handler) {
      // The host holds a raw pointer to the Handler, so it must let go before the map entry is
      // destroyed.
      api->setMessageHandler(api->context, channel.c_str(), nullptr, nullptr);
      _handlers.erase(channel);
      return;
    }
    auto box = std::make_unique<Handler>(Handler{_link, std::move(handler)});
    api->setMessageHandler(api->context, channel.c_str(), &CApiMessenger::onMessage, box.get());
    _handlers[channel] = std::move(box);  // the host has switched over; the old handler can go
  }

 private:
  struct Handler {
    std::weak_ptr<Link> link;
    ByteMessageHandler handler;
  };

  static void onReply(const std::uint8_t* reply, std::size_t size, void* userData) {
    // Taking ownership first frees the callback on both paths, also when a null reply means it is
    // dropped uncalled.
    const std::unique_ptr<ByteReply> box(static_cast<ByteReply*>(userData));
    if (reply) (*box)(ByteView(reply, size));
  }

  static void onMessage(const std::uint8_t* message, std::size_t size, PluginHostResponseId id, void* userData) {
    const auto* box = static_cast<const Handler*>(userData);
    const ByteMessageHandler handler = box->handler;  // a copy: the handler may replace itself
    handler(ByteView(message, size), responderFor(box->link, id));
  }

  static ByteResponder responderFor(std::weak_ptr<Link> link, PluginHostResponseId id) {
    struct Token {
      Token(std::weak_ptr<Link> l, PluginHostResponseId i) : link(std::move(l)), id(i) {}
      Token(const Token&) = delete;
      Token& operator=(const Token&) = delete;
      // Copies of the responder share one token, so this runs when the last copy is dropped. A
      // handler that never answers thus still sends one empty answer, which means nobody handled
      // the message.
      ~Token() { answer(ByteView()); }

      std::weak_ptr<Link> link;
      PluginHostResponseId id;
      bool answered = false;

      void answer(ByteView response) {
        // The first answer wins: the flag is set before responding, and later calls, the
        // destructor's included, end here.
        if (std::exchange(answered, true)) return;
        if (const auto l = link.lock()) l->api->respond(l->api->context, id, response.data(), response.size());
      }
    };
    auto token = std::make_shared<Token>(std::move(link), id);
    return [token](ByteView response) { token->answer(response); };
  }

  std::shared_ptr<Link> _link;
  std::map<std::string, std::unique_ptr<Handler>> _handlers;
};

}  // namespace

PluginRegistrar::PluginRegistrar(PluginRegistrarRef registrar) : _registrar(registrar) {
  // The version is checked before the other fields are read, since another version may lay out the
  // table differently.
  if (!registrar || registrar->version != PLUGIN_HOST_API_VERSION || !registrar->messenger) return;
  const PluginHostMessengerApi* api = registrar->messenger(registrar->context);
  if (api && api->send && api->setMessageHandler && api->respond) _messenger = std::make_shared<CApiMessenger>(api);
}

void PluginRegistrar::addPlugin(std::unique_ptr<HostPlugin> plugin) {
  // A plug-in object that cannot be handed over is destroyed with the argument.
  if (!isValid() || !plugin) return;
  // The pointer becomes void* from HostPlugin* and is cast back to exactly that type, so the
  // virtual destructor is reached whatever the derived class looks like. The deleter is the
  // plug-in's own code, which matters when the two sides use different runtimes.
  _registrar->addPlugin(_registrar->context, plugin.release(), [](void* p) { delete static_cast<HostPlugin*>(p); });
}

}  // namespace host
