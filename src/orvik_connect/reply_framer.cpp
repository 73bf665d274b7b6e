#include "orvik_connect/reply_framer.h"

#include <cstring>

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

void ReplyFramer::push(QByteArrayView bytes, QByteArray* frames) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    if (_length == 0) {
      // Between frames only a "$" matters: skip to it at memchr speed.
      const void* dollar = std::memchr(at, '$', size_t(end - at));
      const char* next = dollar ? static_cast<const char*>(dollar) : end;
      _noiseBytes += next - at;
      at = next;
      if (at == end) break;
      _frame[_length++] = *at++;
      continue;
    }
    const char c = *at++;
    if (c == '$') {
      // The frame before never ended; this one starts over.
      _noiseBytes += _length;
      _length = 0;
      _frame[_length++] = c;
    } else if (c == '\r') {
      if (_length >= 3) {
        frames->append(_frame, _length);
        frames->append(c);
        _frameBytes += _length + 1;
      } else {
        _noiseBytes += _length + 1;
      }
      _length = 0;
    } else if ((_length == 1 || _length == 2) && !isDigit(c)) {
      _noiseBytes += _length + 1;  // no address: not a reply
      _length = 0;
    } else if (_length + 1 >= kMaxFrameBytes) {
      _noiseBytes += _length + 1;  // longer than any reply, with its CR still to come
      _length = 0;
    } else {
      _frame[_length++] = c;
    }
  }
}
