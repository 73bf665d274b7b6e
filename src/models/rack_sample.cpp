#include "models/rack_sample.h"

#include <algorithm>

QList<std::shared_ptr<Rack>> sampleRackDocument(QList<SampleChannel> channels) {
  std::sort(channels.begin(), channels.end(),
            [](const SampleChannel& a, const SampleChannel& b) { return a.address < b.address; });
  QList<QList<int>> units;
  QString unitFamily;
  for (const SampleChannel& channel : std::as_const(channels)) {
    if (channel.address < 1 || channel.address > Receiver::kMaxAddress) continue;
    const bool joins = !units.isEmpty() && unitFamily == channel.family && units.last().size() < 4 &&
                       units.last().last() + 1 == channel.address;
    if (!joins) units.append(QList<int>());
    units.last().append(channel.address);
    unitFamily = channel.family;
  }
  if (units.isEmpty()) return {};
  auto rack = std::make_shared<Rack>(QStringLiteral("RACK1"));
  for (const QList<int>& unit : std::as_const(units)) {
    const int channelType = unit.size() <= 2 ? int(unit.size()) : 4;
    const auto receiver =
        rack->addReceiver(QStringLiteral("RX") + QString::number(rack->receivers().size() + 1), channelType);
    for (int i = 0; i < unit.size(); ++i) receiver->setChannel(i, unit.at(i));
  }
  rack->receiverCountProvider.set(int(rack->receivers().size()));
  return {rack};
}
