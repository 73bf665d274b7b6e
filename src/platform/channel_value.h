#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace host {

class ChannelValue;
using ChannelList = std::vector<ChannelValue>;
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// One value on a method channel: what call arguments and reply results are made of.
class ChannelValue {
 public:
  using Variant = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, ChannelList>;

  ChannelValue() = default;
  ChannelValue(std::nullptr_t) {}
  ChannelValue(bool value) : _value(value) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  ChannelValue(T value) : _value(static_cast<std::int64_t>(value)) {}
  ChannelValue(double value) : _value(value) {}
  ChannelValue(std::string value) : _value(std::move(value)) {}
  ChannelValue(const char* value) : _value(std::string(value)) {}
  ChannelValue(Bytes value) : _value(std::move(value)) {}
  ChannelValue(ChannelList value) : _value(std::move(value)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
  // The value as T, or nullptr when it holds another type.
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&_value);
  }
  const Variant& variant() const { return _value; }

  bool operator==(const ChannelValue& other) const = default;

 private:
  Variant _value;
};

}  // namespace host
