#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

class OrvikCompleter;

// Start and end of a reply frame; requests end with the same CR.
inline constexpr char16_t kStarting = u'$';
inline constexpr char16_t kEnding = u'\r';

enum class OrvikCmdStatus { unknown, success, timeout };

// Whether a reply from the right address has the layout of the reply this command asked for. A reply that does
// not fit is someone else's (a late reply to an earlier command) and is dropped.
using OrvikReplyCheck = std::function<bool(QStringView reply)>;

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
  // Replies dropped while collecting: ones that did not fit `accepts`, and earlier ones a later reply in the same
  // buffer overtook.
  int dropped() const { return _dropped; }

  // The address a reply must carry (characters 1-2 of the request).
  const QString& address() const { return _address; }

  OrvikCmdStatus status = OrvikCmdStatus::unknown;
  QString recvData;
  qint64 sequence = 0;
  bool isBroadcast = false;
  QString command;
  qint64 timeout = -1;
  // Null: any reply from the address is the reply.
  OrvikReplyCheck accepts;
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
  int _dropped = 0;
};
