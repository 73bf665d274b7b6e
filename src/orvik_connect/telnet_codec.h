#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

// The client side of a Telnet connection that carries a serial line and sets it up with the COM-PORT option
// (RFC 2217). No socket here: bytes from the server go in, line data comes out, and whatever must be sent back
// (negotiation answers, line settings) is appended to `toSend`. State carries over between chunks, so a command
// or a doubled 0xFF may be torn anywhere.
//
//   TelnetCodec codec(115200);
//   send(codec.start());
//   QByteArray out;
//   QByteArray data = codec.decode(received, &out);  // then send(out)
//   send(TelnetCodec::escape(frame));
class TelnetCodec {
 public:
  enum : uint8_t {
    SE = 240,
    SB = 250,
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255,
  };
  enum : uint8_t { kBinary = 0, kSuppressGoAhead = 3, kComPort = 44 };
  enum : uint8_t {
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kServerOffset = 100,  // the server's answers carry the client's code plus this
  };

  enum class ComPort { pending, accepted, refused };

  explicit TelnetCodec(uint32_t baudRate = 115200) : _baudRate(baudRate) {}

  // What the client says first: binary both ways, no go-ahead, and the COM-PORT option.
  QByteArray start();
  // Line data in `bytes`, with the Telnet commands taken out and answered into `toSend`.
  QByteArray decode(QByteArrayView bytes, QByteArray* toSend);
  // Line data as it must go on the connection: every 0xFF doubled.
  static QByteArray escape(QByteArrayView data);

  ComPort comPort() const { return _comPort; }
  // The server acknowledged every line setting with the value asked for.
  bool lineSettingsConfirmed() const { return _confirmed == kAllSettings && !_settingsDiffer; }
  // The server answered a setting with another value than the one asked for (it cannot set the line).
  bool settingsDiffer() const { return _settingsDiffer; }
  // Server notifications seen (line and modem state); accepted and otherwise ignored.
  int notifications() const { return _notifications; }
  // A subnegotiation has begun and not ended yet (IAC SB without its IAC SE so far).
  bool inSubnegotiation() const { return _state == State::sub || _state == State::subIac; }

 private:
  enum class State { data, iac, option, sub, subIac };
  static constexpr uint8_t kAllSettings = 0x1f;  // one bit per setting code 1..5

  static bool _weWill(uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead || option == kComPort;
  }
  static bool _theyMay(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }
  void _onOption(uint8_t verb, uint8_t option, QByteArray* toSend);
  void _onSubnegotiation(QByteArray* toSend);
  void _sendSettings(QByteArray* toSend);
  static void _command(QByteArray* out, uint8_t verb, uint8_t option);

  uint32_t _baudRate;
  State _state = State::data;
  uint8_t _verb = 0;
  bool _afterCr = false;  // a CR in non-binary mode is followed by a NUL that is not data
  QByteArray _sub;         // the subnegotiation being read, 0xFF already undoubled
  // Per option: we asked, and what was agreed, for our side (WILL/WONT) and theirs (DO/DONT).
  std::array<bool, 256> _localAsked{}, _localOn{}, _remoteAsked{}, _remoteOn{};
  ComPort _comPort = ComPort::pending;
  bool _settingsSent = false;
  uint8_t _confirmed = 0;
  bool _settingsDiffer = false;
  int _notifications = 0;
};
