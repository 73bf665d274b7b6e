/*
 * Keeps a rack's receivers in an ordered list and converts the rack to and from JSON. Writing
 * builds the text by hand and asks each receiver for its own part, while reading checks the rack's
 * keys first and then hands each array element to Receiver::fromJson. The first error ends the
 * read with a null pointer, so a half-read rack is never returned. Nothing here sets
 * receiverCountProvider; that is left to the code that changes the rack.
 */
#include "models/rack.h"

#include "models/rack_json.h"

#include <QJsonArray>

Rack::Rack(QString name) : name(std::move(name)) {}

std::shared_ptr<Receiver> Rack::addReceiver(const QString& name, int channelType) {
  if (!Receiver::isValidChannelType(channelType) || _receivers.size() >= kMaxReceivers) return nullptr;
  auto receiver = std::make_shared<Receiver>(name, channelType);
  _receivers.append(receiver);
  return receiver;
}

bool Rack::removeReceiver(const std::shared_ptr<Receiver>& receiverRef) {
  const std::shared_ptr<Receiver> receiver = receiverRef;  // the reference may point into _receivers
  return _receivers.removeOne(receiver);
}

QByteArray Rack::toJson(bool withLines, int firstOpenLine) const {
  QByteArray out = "{\"name\":" + RackJson::quoted(name) + ",\"receivers\":[";
  for (qsizetype i = 0; i < _receivers.size(); ++i) {
    if (i > 0) out += ',';
    out += _receivers[i]->toJson(withLines, firstOpenLine);
  }
  out += "]}";
  return out;
}

std::shared_ptr<Rack> Rack::fromJson(const QJsonObject& map, QString* error) {
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return std::shared_ptr<Rack>();
  };
  const QJsonValue name = map.value(QStringLiteral("name"));
  if (!name.isString()) return fail(QStringLiteral("rack \"name\" is not a string"));
  if (name.toString().size() > Receiver::kMaxNameLength)
    return fail(QStringLiteral("rack \"name\" is longer than %1 characters").arg(Receiver::kMaxNameLength));
  const QJsonValue receivers = map.value(QStringLiteral("receivers"));
  if (!receivers.isArray()) return fail(QStringLiteral("rack \"receivers\" is not an array"));
  // Checked before the loop, so an oversized array is refused without building a single receiver.
  if (receivers.toArray().size() > kMaxReceivers)
    return fail(QStringLiteral("rack \"%1\" has %2 receivers, more than %3")
                    .arg(name.toString())
                    .arg(receivers.toArray().size())
                    .arg(kMaxReceivers));

  auto rack = std::make_shared<Rack>(name.toString());
  for (const QJsonValue& element : receivers.toArray()) {
    if (!element.isObject()) return fail(QStringLiteral("a receiver is not an object"));
    std::shared_ptr<Receiver> receiver = Receiver::fromJson(element.toObject(), error);
    // Receiver::fromJson has already written its reason to `error`, so calling fail here would
    // overwrite the more exact message.
    if (!receiver) return nullptr;
    rack->_receivers.append(std::move(receiver));
  }
  return rack;
}
