/*
 * Carries messages between the program and plug-ins through one State object that both ends share.
 * A send files its reply under a fresh id and queues a delivery task; the receiver's answer is
 * stored in that entry, and a second queued task removes the entry and calls the reply. Channels
 * without a handler get an empty answer by the same route. Closing ends this flow: queued tasks
 * turn into no-ops, and close() itself calls the replies still on file. HostRegistrar passes the C
 * table to a plug-in and destroys the objects registered through it.
 */
#include "platform/host_messenger.h"

#include <map>
#include <optional>
#include <string>

namespace host {

struct HostMessenger::State : std::enable_shared_from_this<State> {
  struct PluginHandler {
    PluginHostMessageFn fn;
    void* userData;
  };
  // A message from the program waiting for the plug-in's answer, or for that answer to be delivered.
  struct ToPlugin {
    ByteReply reply;
    // Once set, further answers for this id are refused, even while delivery is still queued. An
    // empty answer is still a set one.
    std::optional<Bytes> answer;
  };
  // A message from a plug-in waiting for the program's answer, or for that answer to be delivered.
  struct ToProgram {
    PluginHostReplyFn fn;
    void* userData;
    std::optional<Bytes> answer;
  };

  // The table holds a raw pointer to this State and lives inside it, so a plug-in's copy of the
  // pointer is usable only while some owner keeps the State alive.
  explicit State(TaskRunner runner) : post(std::move(runner)) {
    api.context = this;
    api.send = &State::cSend;
    api.setMessageHandler = &State::cSetMessageHandler;
    api.respond = &State::cRespond;
  }

  // The task holds only a weak reference and checks `closed` again when it runs, because the
  // messenger may close or go away between queueing and running.
  void postTask(std::function<void(State&)> work) {
    if (closed) return;
    post([weak = weak_from_this(), work = std::move(work)] {
      if (auto self = weak.lock(); self && !self->closed) work(*self);
    });
  }

  // Program → plug-in.
  void programSend(const std::string& channel, ByteView message, ByteReply reply) {
    // postTask drops work once closed, so the reply has to be called here or the sender would
    // never hear back.
    if (closed) {
      if (reply) reply(ByteView());
      return;
    }
    // The entry is filed before the task is queued, so a close() in between still finds the reply.
    // The message is copied because the caller's view may be gone when the task runs.
    const auto id = nextId++;
    toPlugin.emplace(id, ToPlugin{std::move(reply), std::nullopt});
    postTask([id, channel, bytes = Bytes(message.begin(), message.end())](State& s) {
      s.deliverToPlugin(id, channel, bytes);
    });
  }

  void deliverToPlugin(std::uint64_t id, const std::string& channel, const Bytes& bytes) {
    const auto it = pluginHandlers.find(channel);
    if (it == pluginHandlers.end()) {
      pluginRespond(id, ByteView());
      return;
    }
    // Copied out of the map, since the plug-in may replace or remove this very handler during the
    // call.
    const PluginHandler handler = it->second;
    handler.fn(bytes.data(), bytes.size(), id, handler.userData);
  }

  bool pluginRespond(std::uint64_t id, ByteView response) {
    const auto it = toPlugin.find(id);
    if (closed || it == toPlugin.end() || it->second.answer) return false;
    // The entry stays in the map until the task runs, which lets close() hand over an answer that
    // was given but not yet delivered.
    it->second.answer = Bytes(response.begin(), response.end());
    postTask([id](State& s) {
      // Taking the entry out before the call keeps it to one call: a reply that sends again or
      // closes the messenger no longer finds it.
      auto node = s.toPlugin.extract(id);
      if (!node.empty() && node.mapped().reply) node.mapped().reply(ByteView(*node.mapped().answer));
    });
    return true;
  }

  // Plug-in → program.
  bool pluginSend(const std::string& channel, ByteView message, PluginHostReplyFn fn, void* userData) {
    // On false nothing was filed, so `fn` will not be called for this message.
    if (closed) return false;
    const auto id = nextId++;
    toProgram.emplace(id, ToProgram{fn, userData, std::nullopt});
    postTask([id, channel, bytes = Bytes(message.begin(), message.end())](State& s) {
      s.deliverToProgram(id, channel, bytes);
    });
    return true;
  }

  void deliverToProgram(std::uint64_t id, const std::string& channel, const Bytes& bytes) {
    const auto it = programHandlers.find(channel);
    if (it == programHandlers.end()) {
      programRespond(id, ByteView());
      return;
    }
    const ByteMessageHandler handler = it->second;  // a copy: the handler may replace itself
    handler(ByteView(bytes), responderFor(id));
  }

  ByteResponder responderFor(std::uint64_t id) {
    // Answers once; the last copy going unanswered answers empty.
    struct Token {
      Token(std::weak_ptr<State> s, std::uint64_t i) : state(std::move(s)), id(i) {}
      Token(const Token&) = delete;
      Token& operator=(const Token&) = delete;
      ~Token() { answer(ByteView()); }

      std::weak_ptr<State> state;
      std::uint64_t id;
      bool answered = false;

      void answer(ByteView response) {
        // The flag is set before the answer is passed on, so the destructor's empty answer does
        // nothing after a real one. With answers "a" then "b", only "a" reaches programRespond.
        if (std::exchange(answered, true)) return;
        // A responder kept longer than the State finds the weak reference expired and is ignored.
        if (auto s = state.lock()) s->programRespond(id, response);
      }
    };
    auto token = std::make_shared<Token>(weak_from_this(), id);
    return [token](ByteView response) { token->answer(response); };
  }

  bool programRespond(std::uint64_t id, ByteView response) {
    const auto it = toProgram.find(id);
    if (closed || it == toProgram.end() || it->second.answer) return false;
    it->second.answer = Bytes(response.begin(), response.end());
    postTask([id](State& s) {
      auto node = s.toProgram.extract(id);
      if (node.empty() || !node.mapped().fn) return;
      static const std::uint8_t none = 0;  // an empty answer still has a non-NULL pointer; NULL means closing
      const Bytes& answer = *node.mapped().answer;
      node.mapped().fn(answer.empty() ? &none : answer.data(), answer.size(), node.mapped().userData);
    });
    return true;
  }

  // Callbacks run from here can re-enter, so order matters: `closed` goes first to refuse new
  // traffic, and the maps are emptied into locals so that nothing changes them during the loops.
  // `keepAlive` is declared before those locals and so outlives them, even if a callback drops the
  // last other owner.
  void close() {
    if (closed) return;
    closed = true;
    const auto keepAlive = shared_from_this();
    auto droppedProgramHandlers = std::exchange(programHandlers, {});
    pluginHandlers.clear();
    auto waitingPlugins = std::exchange(toProgram, {});
    auto waitingProgram = std::exchange(toPlugin, {});
    // Plug-ins get the closing call even if an answer was already stored and only its delivery was
    // pending.
    for (auto& [id, pending] : waitingPlugins)
      if (pending.fn) pending.fn(nullptr, 0, pending.userData);
    // The program, in contrast, still receives an answer that was stored before closing.
    for (auto& [id, pending] : waitingProgram)
      if (pending.reply) pending.reply(pending.answer ? ByteView(*pending.answer) : ByteView());
  }

  // Returns 1 when the message was queued and 0 when it was refused. A NULL message is accepted
  // only with size 0.
  static int cSend(void* context, const char* channel, const std::uint8_t* message, std::size_t size,
                   PluginHostReplyFn reply, void* userData) {
    if (!channel || (!message && size)) return 0;
    return static_cast<State*>(context)->pluginSend(channel, ByteView(message, size), reply, userData) ? 1 : 0;
  }
  static void cSetMessageHandler(void* context, const char* channel, PluginHostMessageFn handler, void* userData) {
    auto* s = static_cast<State*>(context);
    if (s->closed || !channel) return;
    // Handlers are keyed by channel alone, so a second plug-in setting one on the same channel
    // replaces the first.
    if (handler)
      s->pluginHandlers[channel] = PluginHandler{handler, userData};
    else
      s->pluginHandlers.erase(channel);
  }
  // Returns 0 for an unknown id, a repeated answer or a closed messenger, and 1 when the answer
  // was stored.
  static int cRespond(void* context, PluginHostResponseId id, const std::uint8_t* response, std::size_t size) {
    if (!response && size) return 0;
    return static_cast<State*>(context)->pluginRespond(id, ByteView(response, size)) ? 1 : 0;
  }

  TaskRunner post;
  bool closed = false;
  // One counter serves both directions, so an id filed in one map is not also in use in the other.
  std::uint64_t nextId = 1;
  std::map<std::string, ByteMessageHandler> programHandlers;
  std::map<std::string, PluginHandler> pluginHandlers;
  std::map<std::uint64_t, ToPlugin> toPlugin;
  std::map<std::uint64_t, ToProgram> toProgram;
  PluginHostMessengerApi api{};
};

namespace {
// Shares ownership of the State, so calls through this end stay valid after the HostMessenger is
// destroyed.
class ProgramEnd final : public ByteMessenger {
 public:
  explicit ProgramEnd(std::shared_ptr<HostMessenger::State> state) : _state(std::move(state)) {}

  void send(const std::string& channel, ByteView message, ByteReply reply) override {
    _state->programSend(channel, message, std::move(reply));
  }
  void setMessageHandler(const std::string& channel, ByteMessageHandler handler) override {
    // A handler stored after close() would keep its captures alive for as long as the State lives.
    if (_state->closed) return;
    if (handler)
      _state->programHandlers[channel] = std::move(handler);
    else
      _state->programHandlers.erase(channel);
  }

 private:
  std::shared_ptr<HostMessenger::State> _state;
};
}  // namespace

HostMessenger::HostMessenger(TaskRunner post) : _state(std::make_shared<State>(std::move(post))) {}

// Closing is explicit because a program end may still hold the State, whose waiting replies would
// otherwise stay uncalled.
HostMessenger::~HostMessenger() { close(); }

std::shared_ptr<ByteMessenger> HostMessenger::programEnd() const { return std::make_shared<ProgramEnd>(_state); }

const PluginHostMessengerApi* HostMessenger::pluginApi() const { return &_state->api; }

void HostMessenger::close() { _state->close(); }

bool HostMessenger::isClosed() const { return _state->closed; }

// Keeps a raw pointer to the messenger's table and gives out `this` as context, so the State must
// outlive this registrar's use and the registrar must stay at one address.
HostRegistrar::HostRegistrar(const HostMessenger& messenger) : _messenger(messenger.pluginApi()) {
  _api.version = PLUGIN_HOST_API_VERSION;
  _api.context = this;
  _api.messenger = &HostRegistrar::messengerOf;
  _api.addPlugin = &HostRegistrar::addPluginTo;
}

HostRegistrar::~HostRegistrar() { destroyPlugins(); }

void HostRegistrar::destroyPlugins() {
  // Each entry is popped before its destroy function runs, so a nested call cannot destroy it
  // twice. The loop rechecks the list and also picks up objects added meanwhile.
  while (!_plugins.empty()) {
    const auto [plugin, destroy] = _plugins.back();
    _plugins.pop_back();
    destroy(plugin);
  }
}

const PluginHostMessengerApi* HostRegistrar::messengerOf(void* context) {
  return static_cast<HostRegistrar*>(context)->_messenger;
}

void HostRegistrar::addPluginTo(void* context, void* plugin, void (*destroy)(void* plugin)) {
  // Refusing NULL here lets destroyPlugins() call each entry without checking it.
  if (!plugin || !destroy) return;
  static_cast<HostRegistrar*>(context)->_plugins.emplace_back(plugin, destroy);
}

}  // namespace host
