/*
 * Converts channel values, method calls and replies to tagged bytes and back. Writer appends to
 * one buffer, choosing the tag from the type a value holds; Reader moves one position forward
 * through the input and gives nullopt as soon as something does not fit. The MethodCodec functions
 * combine the two, and their decoders also require that the input is used up. Both sides must read
 * and write the parts in the same order, since nothing but the tags and lengths separates them.
 */
#include "platform/method_codec.h"

#include <bit>
#include <cstring>

namespace host {
namespace {

// These values are the wire format: changing one breaks the exchange with a peer built on the old
// numbers.
enum Tag : std::uint8_t {
  tagNull = 0x00,
  tagFalse = 0x01,
  tagTrue = 0x02,
  tagInt = 0x03,
  tagDouble = 0x04,
  tagString = 0x05,
  tagBytes = 0x06,
  tagList = 0x07,
};

enum Envelope : std::uint8_t { envelopeSuccess = 0x00, envelopeError = 0x01 };

class Writer {
 public:
  void byte(std::uint8_t b) { _out.push_back(b); }
  // Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
  // 0x02. The do-while makes 0 take one byte instead of none.
  void size(std::uint64_t n) {
    do {
      std::uint8_t b = n & 0x7f;
      n >>= 7;
      if (n) b |= 0x80;
      byte(b);
    } while (n);
  }
  // Shifting rather than copying memory gives the same byte order on every machine: 1 is written
  // as 0x01 and seven zero bytes.
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void raw(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    _out.insert(_out.end(), p, p + n);
  }

  // The visit picks the write() overload for the held type; lists come back here for each item.
  void value(const ChannelValue& v) {
    std::visit([this](const auto& x) { write(x); }, v.variant());
  }

  Bytes take() { return std::move(_out); }

 private:
  void write(std::monostate) { byte(tagNull); }
  void write(bool b) { byte(b ? tagTrue : tagFalse); }
  void write(std::int64_t i) {
    byte(tagInt);
    u64(static_cast<std::uint64_t>(i));
  }
  // Sends the bit pattern itself, so the double comes back exactly, negative zero included.
  void write(double d) {
    byte(tagDouble);
    u64(std::bit_cast<std::uint64_t>(d));
  }
  void write(const std::string& s) {
    byte(tagString);
    size(s.size());
    raw(s.data(), s.size());
  }
  void write(const Bytes& b) {
    byte(tagBytes);
    size(b.size());
    raw(b.data(), b.size());
  }
  void write(const ChannelList& list) {
    byte(tagList);
    size(list.size());
    for (const auto& item : list) value(item);
  }

  Bytes _out;
};

class Reader {
 public:
  explicit Reader(ByteView in) : _in(in) {}

  bool atEnd() const { return _pos == _in.size(); }
  std::size_t remaining() const { return _in.size() - _pos; }

  std::optional<std::uint8_t> byte() {
    if (atEnd()) return std::nullopt;
    return _in[_pos++];
  }

  // A length or count. It can never exceed what is left, since every element takes at least one byte; checking
  // that here keeps a forged count from reserving memory it will never fill.
  std::optional<std::size_t> size() {
    std::uint64_t n = 0;
    // The shift runs from 0 to 63, so a length has at most ten bytes; one that still continues
    // after that is rejected. For 0xAC 0x02 the sum is 44 + (2 << 7) = 300.
    for (int shift = 0; shift < 64; shift += 7) {
      const auto b = byte();
      if (!b) return std::nullopt;
      n |= std::uint64_t(*b & 0x7f) << shift;
      if (!(*b & 0x80)) {
        if (n > remaining()) return std::nullopt;
        return static_cast<std::size_t>(n);
      }
    }
    return std::nullopt;
  }

  std::optional<std::uint64_t> u64() {
    if (remaining() < 8) return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(_in[_pos + i]) << (8 * i);
    _pos += 8;
    return v;
  }

  std::optional<ChannelValue> value(int depth = 0) {
    // Bounds the recursion, and with it the stack that nested lists can use. The outermost value
    // has depth 0, so an item at depth 32 is still read and one at 33 fails the whole decode.
    if (depth > MethodCodec::maxDepth) return std::nullopt;
    const auto tag = byte();
    if (!tag) return std::nullopt;
    switch (*tag) {
      case tagNull: return ChannelValue();
      case tagFalse: return ChannelValue(false);
      case tagTrue: return ChannelValue(true);
      case tagInt: {
        const auto v = u64();
        if (!v) return std::nullopt;
        return ChannelValue(static_cast<std::int64_t>(*v));
      }
      case tagDouble: {
        const auto v = u64();
        if (!v) return std::nullopt;
        return ChannelValue(std::bit_cast<double>(*v));
      }
      case tagString: {
        const auto n = size();
        if (!n) return std::nullopt;
        // No further bounds check is needed, because size() has already compared the length with
        // the bytes left.
        std::string s(reinterpret_cast<const char*>(_in.data() + _pos), *n);
        _pos += *n;
        return ChannelValue(std::move(s));
      }
      case tagBytes: {
        const auto n = size();
        if (!n) return std::nullopt;
        Bytes b(_in.begin() + _pos, _in.begin() + _pos + *n);
        _pos += *n;
        return ChannelValue(std::move(b));
      }
      case tagList: {
        const auto n = size();
        if (!n) return std::nullopt;
        ChannelList list;
        list.reserve(*n);
        for (std::size_t i = 0; i < *n; ++i) {
          auto item = value(depth + 1);
          if (!item) return std::nullopt;
          list.push_back(std::move(*item));
        }
        return ChannelValue(std::move(list));
      }
      default: return std::nullopt;
    }
  }

  // Reads one whole value and rejects it if it is not a string, so a number in place of a method
  // name fails the decode.
  std::optional<std::string> string() {
    auto v = value();
    if (!v || !v->get<std::string>()) return std::nullopt;
    return *v->get<std::string>();
  }

 private:
  ByteView _in;
  std::size_t _pos = 0;
};

}  // namespace

Bytes MethodCodec::encodeValue(const ChannelValue& value) {
  Writer w;
  w.value(value);
  return w.take();
}

std::optional<ChannelValue> MethodCodec::decodeValue(ByteView bytes) {
  Reader r(bytes);
  auto v = r.value();
  if (!v || !r.atEnd()) return std::nullopt;
  return v;
}

// The name goes through ChannelValue to get its tag and length. A call "hi" with null arguments is
// 0x05 0x02 0x68 0x69 0x00.
Bytes MethodCodec::encodeMethodCall(const MethodCall& call) {
  Writer w;
  w.value(ChannelValue(call.method));
  w.value(call.arguments);
  return w.take();
}

std::optional<MethodCall> MethodCodec::decodeMethodCall(ByteView bytes) {
  Reader r(bytes);
  auto method = r.string();
  if (!method) return std::nullopt;
  auto arguments = r.value();
  if (!arguments || !r.atEnd()) return std::nullopt;
  return MethodCall{std::move(*method), std::move(*arguments)};
}

Bytes MethodCodec::encodeReply(const MethodReply& reply) {
  Writer w;
  switch (reply.kind) {
    // Writes no bytes, so it looks the same as a messenger's empty answer for an unhandled
    // message.
    case MethodReply::Kind::notImplemented: break;
    case MethodReply::Kind::success:
      w.byte(envelopeSuccess);
      w.value(reply.value);
      break;
    case MethodReply::Kind::error:
      w.byte(envelopeError);
      w.value(ChannelValue(reply.errorCode));
      w.value(ChannelValue(reply.errorMessage));
      w.value(reply.value);
      break;
  }
  return w.take();
}

std::optional<MethodReply> MethodCodec::decodeReply(ByteView bytes) {
  // Must come before the envelope is read, since here empty input is a valid reply and not a
  // truncated one.
  if (bytes.empty()) return MethodReply::notImplemented();
  Reader r(bytes);
  const auto envelope = r.byte();
  std::optional<MethodReply> reply;
  if (envelope == envelopeSuccess) {
    auto value = r.value();
    if (value) reply = MethodReply::success(std::move(*value));
  } else if (envelope == envelopeError) {
    // Each part is read only if the one before it succeeded, so a failure leaves `reply` unset. An
    // unknown envelope byte does the same, and the check below covers both cases.
    auto code = r.string();
    auto message = code ? r.string() : std::nullopt;
    auto details = message ? r.value() : std::nullopt;
    if (details) reply = MethodReply::error(std::move(*code), std::move(*message), std::move(*details));
  }
  if (!reply || !r.atEnd()) return std::nullopt;
  return reply;
}

}  // namespace host
