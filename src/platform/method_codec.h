#pragma once

#include "platform/channel_value.h"

#include <optional>
#include <string>

namespace host {

struct MethodCall {
  std::string method;
  ChannelValue arguments;

  bool operator==(const MethodCall& other) const = default;
};

// The answer to one method call.
struct MethodReply {
  enum class Kind { success, error, notImplemented };

  Kind kind = Kind::notImplemented;
  ChannelValue value;  // the result of a success, the details of an error
  std::string errorCode;
  std::string errorMessage;

  static MethodReply success(ChannelValue value = {}) { return {Kind::success, std::move(value), {}, {}}; }
  static MethodReply error(std::string code, std::string message = {}, ChannelValue details = {}) {
    return {Kind::error, std::move(details), std::move(code), std::move(message)};
  }
  static MethodReply notImplemented() { return {}; }

  bool isSuccess() const { return kind == Kind::success; }
  bool operator==(const MethodReply& other) const = default;
};

// The tagged binary encoding of method calls and replies. Every value starts with a one-byte tag; lengths and
// counts are unsigned LEB128; numbers are little-endian. A call is the method name (a string value) followed by
// the arguments (one value). A reply is empty for "not implemented", 0x00 + result for a success, and
// 0x01 + code (string) + message (string) + details for an error.
// Decoding takes bytes from the other side as untrusted: anything malformed, truncated, nested too deeply or
// followed by stray bytes yields nullopt.
class MethodCodec {
 public:
  static constexpr int maxDepth = 32;

  static Bytes encodeValue(const ChannelValue& value);
  static std::optional<ChannelValue> decodeValue(ByteView bytes);

  static Bytes encodeMethodCall(const MethodCall& call);
  static std::optional<MethodCall> decodeMethodCall(ByteView bytes);

  static Bytes encodeReply(const MethodReply& reply);
  static std::optional<MethodReply> decodeReply(ByteView bytes);
};

}  // namespace host
