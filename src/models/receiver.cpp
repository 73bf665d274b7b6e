#include "models/receiver.h"

#include "models/rack_json.h"

#include <QJsonArray>

Receiver::Receiver(QString name, int channelType)
    : name(std::move(name)), _channelType(channelType), _addressOfChannels(channelType, 0) {
  Q_ASSERT(isValidChannelType(channelType));
}

bool Receiver::setChannel(int index, int address) {
  if (index < 0 || index >= _channelType) return false;
  if (address < 0 || address > kMaxAddress) return false;
  _addressOfChannels[index] = address;
  return true;
}

void Receiver::cancelAllChannel(const ChannelDisposer& dispose) {
  for (int& address : _addressOfChannels) {
    if (address > 0 && dispose) dispose(address);
    address = 0;
  }
}

QByteArray Receiver::toJson() const {
  QByteArray out = "{\"name\":" + RackJson::quoted(name) + ",\"channelType\":" + QByteArray::number(_channelType) +
                   ",\"address_list\":[";
  for (qsizetype i = 0; i < _addressOfChannels.size(); ++i) {
    if (i > 0) out += ',';
    out += QByteArray::number(_addressOfChannels[i]);
  }
  out += "]}";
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

  auto receiver = std::make_shared<Receiver>(name.toString(), *channelType);
  const QJsonArray addresses = list.toArray();
  // Extra entries are ignored; missing ones leave their slots unassigned.
  const qsizetype copied = std::min<qsizetype>(addresses.size(), *channelType);
  for (qsizetype i = 0; i < copied; ++i) {
    const std::optional<int> address = RackJson::integer(addresses[i]);
    if (!address) return fail(QStringLiteral("receiver \"address_list\" entry %1 is not an integer").arg(i));
    if (!receiver->setChannel(int(i), *address))
      return fail(QStringLiteral("receiver \"address_list\" entry %1 is not an address 0..99").arg(i));
  }
  return receiver;
}
