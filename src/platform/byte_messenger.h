#pragma once

#include "platform/channel_value.h"

#include <functional>
#include <string>

namespace host {

// The answer to a sent message. An empty answer means nobody handled it.
using ByteReply = std::function<void(ByteView reply)>;
// Answers one received message. Only the first call counts; a messenger answers empty for a handler that lets go of
// its responder without answering, so no sender waits forever.
using ByteResponder = std::function<void(ByteView response)>;
using ByteMessageHandler = std::function<void(ByteView message, ByteResponder respond)>;

// Moves encoded messages between the program and a plug-in over named channels. Handlers and replies run on the
// messenger's thread, never inside send(); one handler per channel and side.
class ByteMessenger {
 public:
  virtual ~ByteMessenger() = default;

  // reply may be empty when no answer is wanted. It is called at most once; whether it can be dropped uncalled when
  // the messenger closes is up to the implementation.
  virtual void send(const std::string& channel, ByteView message, ByteReply reply) = 0;
  // An empty handler stops listening on the channel.
  virtual void setMessageHandler(const std::string& channel, ByteMessageHandler handler) = 0;
};

}  // namespace host
