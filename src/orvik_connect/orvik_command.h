#pragma once

#include <QByteArray>
#include <QString>

class OrvikCompleter;

// Start and end of a reply frame; requests end with the same CR.
inline constexpr char16_t kStarting = u'$';
inline constexpr char16_t kEnding = u'\r';
inline constexpr char16_t kASCII_0x0D = u'\r';

enum class OrvikCmdStatus { unknown, success, timeout };

// One transaction: the request frame, how long to wait for its reply, and what came back.
//
// Request: "%" (read) or "#" (write), two address digits ("00" = broadcast), a command letter, data, CR.
// Reply:   "$", the replying address, data, CR. After a match recvData holds exactly one reply without its CR.
class OrvikCommand {
 public:
  OrvikCommand() = default;
  // command: the whole request frame with its final CR. timeout in ms; below 1 means no reply is awaited.
  OrvikCommand(QString command, qint64 timeout);

  // Adds a received chunk and says whether this transaction's reply is complete.
  bool handleRecvData(const QByteArray& bytes);

  // The address a reply must carry (characters 1-2 of the request).
  const QString& address() const { return _address; }

  OrvikCmdStatus status = OrvikCmdStatus::unknown;
  QString recvData;
  qint64 sequence = 0;
  bool isBroadcast = false;
  QString command;
  qint64 timeout = -1;
  // Set by the link only while the reply is awaited; lives in the sending coroutine.
  OrvikCompleter* completer = nullptr;

  // "25 30 31 41 0d": lowercase, two digits a byte, one space between.
  static QString toHexString(const QByteArray& bytes);
  // One byte per character, its low 8 bits.
  static QByteArray toBytes(const QString& text);
  // One character per byte, of the byte's value.
  static QString fromBytes(const QByteArray& bytes);

 private:
  QString _address;
};
