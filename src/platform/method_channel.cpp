/*
 * Encodes outgoing calls and replies with MethodCodec and decodes incoming ones, leaving transport
 * and threading to the ByteMessenger underneath.
 */
#include "platform/method_channel.h"

namespace host {

void MethodResponder::send(const MethodReply& reply) const {
  const Bytes bytes = MethodCodec::encodeReply(reply);
  _respond(ByteView(bytes));
}

void MethodChannel::invokeMethod(const std::string& method, const ChannelValue& arguments, ReplyHandler onReply) const {
  const Bytes message = MethodCodec::encodeMethodCall(MethodCall{method, arguments});
  // Stays empty without `onReply`, which tells the messenger that no answer is wanted.
  ByteReply reply;
  if (onReply) {
    reply = [onReply = std::move(onReply)](ByteView bytes) {
      auto decoded = MethodCodec::decodeReply(bytes);
      // An empty answer decodes as "not implemented", so a channel nobody listens on does not end
      // up here.
      onReply(decoded ? *decoded : MethodReply::error("malformed-reply", "the reply could not be decoded"));
    };
  }
  _messenger->send(_name, ByteView(message), std::move(reply));
}

void MethodChannel::setMethodCallHandler(CallHandler handler) const {
  if (!handler) {
    _messenger->setMessageHandler(_name, {});
    return;
  }
  _messenger->setMessageHandler(_name, [handler = std::move(handler)](ByteView message, ByteResponder respond) {
    // Built before decoding so that a malformed call can be answered through it too.
    MethodResponder responder(std::move(respond));
    auto call = MethodCodec::decodeMethodCall(message);
    if (!call) {
      responder.error("malformed-call", "the method call could not be decoded");
      return;
    }
    handler(*call, std::move(responder));
  });
}

}  // namespace host
