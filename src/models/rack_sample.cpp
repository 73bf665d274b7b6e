/*
 * Turns a loose list of channels into racks by sorting it and walking it once. `unit` collects the
 * addresses of the receiver in progress, and closeUnit writes them to the current rack and empties
 * it.
 */
#include "models/rack_sample.h"

#include <algorithm>
#include <tuple>

QList<std::shared_ptr<Rack>> sampleRackDocument(QList<SampleChannel> channels) {
  // Both groupings below look only at the previous channel, so equal lines and neighbouring
  // addresses must already stand next to each other.
  std::sort(channels.begin(), channels.end(), [](const SampleChannel& a, const SampleChannel& b) {
    return std::tie(a.line, a.address) < std::tie(b.line, b.address);
  });
  QList<std::shared_ptr<Rack>> racks;
  std::shared_ptr<Rack> rack;
  QList<int> unit;  // the addresses of the receiver being filled
  QString unitFamily;
  const auto closeUnit = [&rack, &unit](int line) {
    if (unit.isEmpty()) return;
    const int channelType = unit.size() <= 2 ? int(unit.size()) : 4;
    const auto receiver =
        rack->addReceiver(QStringLiteral("RX") + QString::number(rack->receivers().size() + 1), channelType);
    for (int i = 0; i < unit.size(); ++i) receiver->setChannel(i, ChannelId(line, unit.at(i)));
    unit.clear();
  };
  int line = 0;
  for (const SampleChannel& channel : std::as_const(channels)) {
    if (channel.address < 1 || channel.address > Receiver::kMaxAddress || channel.line < 0) continue;
    if (!rack || channel.line != line) {
      // The pending unit belongs to the old line, so it must be closed before `rack` is replaced;
      // closeUnit would otherwise put it in the new rack.
      if (rack) closeUnit(line);
      rack = std::make_shared<Rack>(QStringLiteral("RACK") + QString::number(racks.size() + 1));
      racks.append(rack);
      line = channel.line;
    }
    // Addresses 10, 11, 12 and 14 of one family give a 4-channel receiver for the first three and
    // a single one for 14. A repeated address does not join either, since it is not last + 1.
    const bool joins =
        !unit.isEmpty() && unitFamily == channel.family && unit.size() < 4 && unit.last() + 1 == channel.address;
    if (!joins) closeUnit(line);
    unit.append(channel.address);
    unitFamily = channel.family;
  }
  if (rack) closeUnit(line);
  for (const auto& r : std::as_const(racks)) r->receiverCountProvider.set(int(r->receivers().size()));
  return racks;
}
