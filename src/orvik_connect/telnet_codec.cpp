/*
 * Separates Telnet commands from line data and sets up a remote serial port through the RFC 2217
 * com port option. start yields the opening requests; decode then walks the input byte by byte,
 * returns the data and appends its answers to toSend, which the caller must transmit. The parser
 * state is kept between calls, so a command may be split across reads. Once the peer accepts the
 * com port option the settings go out, and its replies are compared with them.
 */
#include "orvik_connect/telnet_codec.h"

#include <utility>

void TelnetCodec::_command(QByteArray* out, uint8_t verb, uint8_t option) {
  out->append(char(IAC));
  out->append(char(verb));
  out->append(char(option));
}

// A single IAC (0xFF) would start a command, so it is doubled: 41 FF 42 becomes 41 FF FF 42.
QByteArray TelnetCodec::escape(QByteArrayView data) {
  QByteArray out;
  out.reserve(data.size());
  for (const char c : data) {
    out.append(c);
    if (uint8_t(c) == IAC) out.append(c);
  }
  return out;
}

// Each request is marked as asked, so that _onOption takes the peer's agreement as an answer and
// does not reply to it.
QByteArray TelnetCodec::start() {
  QByteArray out;
  for (const uint8_t option : {kBinary, kSuppressGoAhead, kComPort}) {
    _localAsked[option] = true;
    _command(&out, WILL, option);
  }
  for (const uint8_t option : {kBinary, kSuppressGoAhead}) {
    _remoteAsked[option] = true;
    _command(&out, DO, option);
  }
  return out;
}

void TelnetCodec::_sendSettings(QByteArray* toSend) {
  // Sent once per codec, even if the peer turns the option off and on again.
  if (_settingsSent) return;
  _settingsSent = true;
  auto sub = [toSend](QByteArrayView payload) {
    toSend->append(char(IAC));
    toSend->append(char(SB));
    toSend->append(char(kComPort));
    toSend->append(escape(payload));
    toSend->append(char(IAC));
    toSend->append(char(SE));
  };
  // Highest byte first: 115200 is 0x0001C200 and goes out as 00 01 C2 00. sub escapes the payload,
  // as a rate may contain an FF byte.
  const char baud[] = {char(kSetBaudRate), char(_baudRate >> 24), char(_baudRate >> 16), char(_baudRate >> 8),
                       char(_baudRate)};
  sub(QByteArrayView(baud, sizeof baud));
  // From here on the values are fixed, unlike the baud rate. _onSubnegotiation compares the
  // replies with the same numbers, so change both places together.
  const char dataSize[] = {char(kSetDataSize), 8};
  sub(QByteArrayView(dataSize, sizeof dataSize));
  const char parityNone[] = {char(kSetParity), 1};
  sub(QByteArrayView(parityNone, sizeof parityNone));
  const char oneStopBit[] = {char(kSetStopSize), 1};
  sub(QByteArrayView(oneStopBit, sizeof oneStopBit));
  const char noFlowControl[] = {char(kSetControl), 1};
  sub(QByteArrayView(noFlowControl, sizeof noFlowControl));
}

// Answers follow the rule that keeps two peers from looping: a request that matches the current state is not
// answered; an answer to our own request is not answered back.
void TelnetCodec::_onOption(uint8_t verb, uint8_t option, QByteArray* toSend) {
  switch (verb) {
    case DO:
      if (_localOn[option]) break;
      if (_weWill(option)) {
        _localOn[option] = true;
        // If we had offered the option, this DO is the answer and the mark is just cleared;
        // otherwise the peer asked first and gets a WILL. That WILL comes before the settings in
        // toSend.
        if (!std::exchange(_localAsked[option], false)) _command(toSend, WILL, option);
        if (option == kComPort) {
          _comPort = ComPort::accepted;
          _sendSettings(toSend);
        }
      } else {
        _command(toSend, WONT, option);
      }
      break;
    case DONT:
      // Noted even if the option was never on, since a DONT is also how a peer turns down our
      // offer.
      if (option == kComPort) _comPort = ComPort::refused;
      if (_localOn[option]) {
        _localOn[option] = false;
        _command(toSend, WONT, option);
      }
      _localAsked[option] = false;
      break;
    case WILL:
      if (_remoteOn[option]) break;
      if (_theyMay(option)) {
        _remoteOn[option] = true;
        if (!std::exchange(_remoteAsked[option], false)) _command(toSend, DO, option);
      } else {
        _command(toSend, DONT, option);
      }
      break;
    case WONT:
      // A WONT that merely declines our request gets no answer; one that turns a running option
      // off is acknowledged.
      if (_remoteOn[option]) {
        _remoteOn[option] = false;
        _command(toSend, DONT, option);
      }
      _remoteAsked[option] = false;
      break;
    default: break;
  }
}

void TelnetCodec::_onSubnegotiation(QByteArray* toSend) {
  Q_UNUSED(toSend);
  if (_sub.size() < 2 || uint8_t(_sub[0]) != kComPort) return;  // an option we never agreed to: ignore it
  const uint8_t code = uint8_t(_sub[1]);
  const QByteArrayView value = QByteArrayView(_sub).sliced(2);
  // Code n sets bit n - 1, so code 1 sets bit 0. A reply with another value still counts as
  // confirmed, but raises _settingsDiffer, which later matching replies do not clear.
  auto confirm = [this](uint8_t setting, bool same) {
    _confirmed |= uint8_t(1u << (setting - 1));
    if (!same) _settingsDiffer = true;
  };
  switch (code) {
    case kServerOffset + kSetBaudRate:
      // A reply of the wrong length is ignored and leaves the setting unconfirmed.
      if (value.size() == 4) {
        const uint32_t baud = uint32_t(uint8_t(value[0])) << 24 | uint32_t(uint8_t(value[1])) << 16 |
                              uint32_t(uint8_t(value[2])) << 8 | uint32_t(uint8_t(value[3]));
        confirm(kSetBaudRate, baud == _baudRate);
      }
      break;
    case kServerOffset + kSetDataSize:
      if (value.size() == 1) confirm(kSetDataSize, value[0] == 8);
      break;
    case kServerOffset + kSetParity:
      if (value.size() == 1) confirm(kSetParity, value[0] == 1);
      break;
    case kServerOffset + kSetStopSize:
      if (value.size() == 1) confirm(kSetStopSize, value[0] == 1);
      break;
    case kServerOffset + kSetControl:
      if (value.size() == 1) confirm(kSetControl, value[0] == 1);
      break;
    default: ++_notifications; break;  // line state, modem state, flow control suspend/resume
  }
}

QByteArray TelnetCodec::decode(QByteArrayView bytes, QByteArray* toSend) {
  QByteArray data;
  data.reserve(bytes.size());
  auto afterIac = [&](uint8_t b) {
    // Set first, so a command not handled below ends after this one byte.
    _state = State::data;
    if (b == IAC) {
      data.append(char(b));
      _afterCr = false;
    } else if (b >= WILL) {
      // IAC is handled above, so what remains is WILL, WONT, DO and DONT; the option byte follows.
      _verb = b;
      _state = State::option;
    } else if (b == SB) {
      _sub.clear();
      _state = State::sub;
    }
    // Anything else (NOP, GA, a stray SE, ...) carries nothing for us.
  };
  for (const char c : bytes) {
    const uint8_t b = uint8_t(c);
    switch (_state) {
      case State::data:
        if (b == IAC) {
          _state = State::iac;
        } else if (_afterCr && b == 0) {
          _afterCr = false;  // CR NUL is a bare CR
        } else {
          data.append(c);
          // Outside binary mode a NUL after CR is padding: 0D 00 41 yields 0D 41. Once the peer
          // sends binary, that NUL is data and stays.
          _afterCr = b == '\r' && !_remoteOn[kBinary];
        }
        break;
      case State::iac: afterIac(b); break;
      case State::option:
        _onOption(_verb, b, toSend);
        _state = State::data;
        break;
      case State::sub:
        if (b == IAC)
          _state = State::subIac;
        else if (_sub.size() < 64)  // nothing we read is longer; a runaway one is cut, not grown for ever
          _sub.append(c);
        break;
      case State::subIac:
        if (b == IAC) {
          // A doubled IAC inside a subnegotiation is one data byte, under the same limit.
          if (_sub.size() < 64) _sub.append(c);
          _state = State::sub;
        } else if (b == SE) {
          _onSubnegotiation(toSend);
          _state = State::data;
        } else {
          // IAC followed by something else ends a broken subnegotiation; read it as a command.
          _onSubnegotiation(toSend);
          // The byte after the IAC has already been read, so it is handled here as the command it
          // is.
          afterIac(b);
        }
        break;
    }
  }
  return data;
}
