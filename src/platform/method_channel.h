#pragma once

#include "platform/byte_messenger.h"
#include "platform/method_codec.h"

#include <functional>
#include <memory>
#include <string>

namespace host {

// Answers one incoming method call. Copies share the answer: only the first answer is sent, and the call is
// answered "not implemented" when every copy is gone unanswered.
class MethodResponder {
 public:
  explicit MethodResponder(ByteResponder respond) : _respond(std::move(respond)) {}

  void success(const ChannelValue& value = {}) const { send(MethodReply::success(value)); }
  void error(std::string code, std::string message = {}, ChannelValue details = {}) const {
    send(MethodReply::error(std::move(code), std::move(message), std::move(details)));
  }
  void notImplemented() const { send(MethodReply::notImplemented()); }

 private:
  void send(const MethodReply& reply) const;

  ByteResponder _respond;
};

// Method calls over one named channel of a messenger, in the tagged encoding of MethodCodec.
class MethodChannel {
 public:
  using CallHandler = std::function<void(const MethodCall& call, MethodResponder responder)>;
  using ReplyHandler = std::function<void(const MethodReply& reply)>;

  MethodChannel(std::shared_ptr<ByteMessenger> messenger, std::string name)
      : _messenger(std::move(messenger)), _name(std::move(name)) {}

  const std::string& name() const { return _name; }

  // onReply may be empty when the answer does not matter. A reply that cannot be decoded arrives as an error with
  // the code "malformed-reply".
  void invokeMethod(const std::string& method, const ChannelValue& arguments = {}, ReplyHandler onReply = {}) const;
  // Replaces the handler of incoming calls; an empty handler stops listening. A call that cannot be decoded is
  // answered with the error "malformed-call" and never reaches the handler.
  void setMethodCallHandler(CallHandler handler) const;

 private:
  std::shared_ptr<ByteMessenger> _messenger;
  std::string _name;
};

}  // namespace host
