#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Releases whatever the program keeps for a bus address (its channel state holder). The caller supplies it, so the
// document never reaches into the state holders itself.
using ChannelDisposer = std::function<void(int address)>;

// One receiver of a rack: 1, 2 or 4 channel slots, each bound to a bus address (0: unassigned).
class Receiver {
 public:
  static constexpr int kMaxAddress = 99;
  // Far beyond any real label; a document with longer names is refused.
  static constexpr int kMaxNameLength = 64;
  static bool isValidChannelType(int channelType) { return channelType == 1 || channelType == 2 || channelType == 4; }

  // `channelType` must be 1, 2 or 4 (see isValidChannelType).
  Receiver(QString name, int channelType);

  QString name;
  int channelType() const { return _channelType; }
  const QList<int>& addressOfChannels() const { return _addressOfChannels; }

  // Binds slot `index` to `address` (0 unassigns). False, and nothing changes, for a slot the receiver does not
  // have or an address outside 0..99.
  bool setChannel(int index, int address);

  // Hands every bound address to `dispose`, then unassigns all slots.
  void cancelAllChannel(const ChannelDisposer& dispose);

  // {"name":…,"channelType":…,"address_list":[…]} in this key order, no white space.
  QByteArray toJson() const;
  // Null, with `error` set, when a key is missing or has the wrong type, the channel type is not 1, 2 or 4, or a
  // copied address lies outside 0..99.
  static std::shared_ptr<Receiver> fromJson(const QJsonObject& map, QString* error);

 private:
  int _channelType;
  QList<int> _addressOfChannels;
};
