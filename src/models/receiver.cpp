/*
 * Keeps a receiver's channel slots and converts them to and from JSON. A slot may be stored on the
 * placeholder line kFirstOpenLine instead of a real one; channelAt replaces it with the line the
 * caller passes, and channels, cancelAllChannel and the line labels in toJson go through it.
 * Stored slots thus stay unchanged when the open lines change. Values enter the slots through
 * setChannel, also when a file is read, so its range checks apply there too.
 */
#include "models/receiver.h"

#include "models/rack_json.h"

#include <QJsonArray>

#include <algorithm>

// Creates exactly channelType slots, and no method here resizes the list. Q_ASSERT does nothing in
// release builds, so the type must be checked beforehand, as Rack::addReceiver and fromJson do.
Receiver::Receiver(QString name, int channelType)
    : name(std::move(name)), _channelType(channelType), _slots(channelType, ChannelId()) {
  Q_ASSERT(isValidChannelType(channelType));
}

ChannelId Receiver::channelAt(int index, int firstOpenLine) const {
  if (index < 0 || index >= _slots.size()) return ChannelId();
  const ChannelId stored = _slots.at(index);
  return stored.line == kFirstOpenLine ? ChannelId(firstOpenLine, stored.address) : stored;
}

QList<ChannelId> Receiver::channels(int firstOpenLine) const {
  QList<ChannelId> list;
  list.reserve(_slots.size());
  for (int i = 0; i < int(_slots.size()); ++i) list.append(channelAt(i, firstOpenLine));
  return list;
}

// Looks at the stored line, so the answer does not depend on which lines are open.
bool Receiver::hasChannelBeyondFirstLine() const {
  return std::any_of(_slots.cbegin(), _slots.cend(), [](const ChannelId& c) { return !c.isNone() && c.line > 0; });
}

bool Receiver::setChannel(int index, ChannelId channel) {
  // A refused index, address or line returns false and leaves the slot as it was. Whether the line
  // is open is not checked.
  if (index < 0 || index >= _channelType) return false;
  if (channel.address < 0 || channel.address > kMaxAddress || channel.line < kFirstOpenLine) return false;
  // An unassigned slot has no line either: two files that differ only there hold the same document.
  _slots[index] = channel.isNone() ? ChannelId() : channel;
  return true;
}

void Receiver::cancelAllChannel(const ChannelDisposer& dispose, int firstOpenLine) {
  for (int i = 0; i < int(_slots.size()); ++i) {
    const ChannelId channel = channelAt(i, firstOpenLine);
    // The disposer gets the resolved channel while the slot still holds it. An empty disposer is
    // allowed: the slots are then cleared without telling anyone.
    if (!channel.isNone() && dispose) dispose(channel);
    _slots[i] = ChannelId();
  }
}

QByteArray Receiver::toJson(bool withLines, int firstOpenLine) const {
  QByteArray out = "{\"name\":" + RackJson::quoted(name) + ",\"channelType\":" + QByteArray::number(_channelType) +
                   ",\"address_list\":[";
  for (qsizetype i = 0; i < _slots.size(); ++i) {
    if (i > 0) out += ',';
    out += QByteArray::number(_slots[i].address);
  }
  out += ']';
  if (withLines) {
    out += ",\"line_list\":[";
    for (int i = 0; i < int(_slots.size()); ++i) {
      if (i > 0) out += ',';
      out += '"' + ChannelId::lineLabel(channelAt(i, firstOpenLine).line).toLatin1() + '"';
    }
    out += ']';
  }
  out += '}';
  return out;
}

std::shared_ptr<Receiver> Receiver::fromJson(const QJsonObject& map, QString* error) {
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return std::shared_ptr<Receiver>();
  };
  const QJsonValue name = map.value(QStringLiteral("name"));
  if (!name.isString()) return fail(QStringLiteral("receiver \"name\" is not a string"));
  if (name.toString().size() > kMaxNameLength)
    return fail(QStringLiteral("receiver \"name\" is longer than %1 characters").arg(kMaxNameLength));
  const std::optional<int> channelType = RackJson::integer(map.value(QStringLiteral("channelType")));
  if (!channelType) return fail(QStringLiteral("receiver \"channelType\" is not an integer"));
  // The slot count sizes what we allocate, so only the real receiver kinds are taken.
  if (!isValidChannelType(*channelType))
    return fail(QStringLiteral("receiver \"channelType\" %1 is not 1, 2 or 4").arg(*channelType));
  const QJsonValue list = map.value(QStringLiteral("address_list"));
  if (!list.isArray()) return fail(QStringLiteral("receiver \"address_list\" is not an array"));
  // Files from before lines have no "line_list": every slot is then on the first open line.
  const QJsonValue lineList = map.value(QStringLiteral("line_list"));
  // A missing key reads as undefined and is accepted; an explicit null is neither undefined nor an
  // array and is refused.
  if (!lineList.isUndefined() && !lineList.isArray())
    return fail(QStringLiteral("receiver \"line_list\" is not an array"));

  auto receiver = std::make_shared<Receiver>(name.toString(), *channelType);
  const QJsonArray addresses = list.toArray();
  const QJsonArray labels = lineList.toArray();
  // Extra entries are ignored; missing ones leave their slots unassigned (addresses) or on the first open line
  // (labels).
  const qsizetype copied = std::min<qsizetype>(addresses.size(), *channelType);
  // With channelType 4 and two addresses, slots 0 and 1 are set and 2 and 3 stay unassigned. With
  // channelType 2 and five addresses, the last three are not even checked for type.
  for (qsizetype i = 0; i < copied; ++i) {
    const std::optional<int> address = RackJson::integer(addresses[i]);
    if (!address) return fail(QStringLiteral("receiver \"address_list\" entry %1 is not an integer").arg(i));
    std::optional<int> line = kFirstOpenLine;
    if (i < labels.size()) {
      const QJsonValue label = labels[i];
      line = label.isString() ? ChannelId::lineOfLabel(label.toString()) : std::nullopt;
      if (!line) return fail(QStringLiteral("receiver \"line_list\" entry %1 is not a line label").arg(i));
    }
    // The index is below channelType here and so cannot be the cause of a refusal.
    if (!receiver->setChannel(int(i), ChannelId(*line, *address)))
      return fail(QStringLiteral("receiver \"address_list\" entry %1 is not an address 0..99").arg(i));
  }
  // Labels for slots whose address is missing are still checked: a malformed list is a malformed file.
  for (qsizetype i = copied; i < std::min<qsizetype>(labels.size(), *channelType); ++i)
    if (!labels[i].isString() || !ChannelId::lineOfLabel(labels[i].toString()))
      return fail(QStringLiteral("receiver \"line_list\" entry %1 is not a line label").arg(i));
  return receiver;
}
