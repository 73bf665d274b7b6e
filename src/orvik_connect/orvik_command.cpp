/*
 * Matches received bytes to one request: chunks pile up in recvData across calls until a framed
 * reply carries the address cut from the request. The buffer is trimmed in place, so its text is
 * the reply only once handleRecvData returns true.
 */
#include "orvik_connect/orvik_command.h"

#include "utils/vy_log.h"

// _address reads the member, not the moved-from parameter; this relies on command being declared
// before _address.
OrvikCommand::OrvikCommand(QString command_, qint64 timeout_)
    : command(std::move(command_)), timeout(timeout_), _address(command.mid(1, 2)) {
  isBroadcast = _address == QLatin1String("00");
}

bool OrvikCommand::handleRecvData(const QByteArray& bytes) {
  recvData += fromBytes(bytes);

  if (isBroadcast) {
    logger().info(u'[' + QString::number(sequence) + QStringLiteral(":received] handleRecvData Broadcast always OK."));
    return true;
  }

  const qsizetype first = recvData.indexOf(kStarting);
  const qsizetype lastEnd = recvData.lastIndexOf(kEnding);
  // An incomplete frame stays in recvData, so the next chunk continues it.
  if (first < 0 || lastEnd < 0 || first > lastEnd) return false;

  // Kept for a misfit: the start of the next reply may already be there.
  const QString afterEnd = recvData.mid(lastEnd + 1);
  recvData = recvData.mid(first, lastEnd - first);
  // Several replies in one buffer: only the last one counts.
  const qsizetype last = recvData.lastIndexOf(kStarting);
  // "$01A\r$01B\r" is "$01A\r$01B" by now; last is 5, leaving "$01B".
  if (last > 0) {
    recvData = recvData.mid(last);
    ++_dropped;
  }

  if (recvData.size() <= 2 || QStringView(recvData).mid(1, 2) != _address) return false;
  if (accepts && !accepts(recvData)) {
    logger().debug(u'[' + QString::number(sequence) + QStringLiteral(":received] not the reply asked for: ") + recvData);
    ++_dropped;
    recvData = afterEnd;
    return false;
  }
  return true;
}

QString OrvikCommand::toHexString(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

QByteArray OrvikCommand::toBytes(const QString& text) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) bytes[i] = static_cast<char>(text[i].unicode() & 0xFF);
  return bytes;
}

QString OrvikCommand::fromBytes(const QByteArray& bytes) { return QString::fromLatin1(bytes); }
