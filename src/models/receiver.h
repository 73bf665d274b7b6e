#pragma once

#include "utils/channel_id.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Releases whatever the program keeps for a channel (its state holder). The caller supplies it, so the document
// never reaches into the state holders itself. It is only ever handed channels on a real line.
using ChannelDisposer = std::function<void(ChannelId channel)>;

// One receiver of a rack: 1, 2 or 4 channel slots, each bound to a channel (a line and a bus address) or unassigned.
//
// A slot may be bound to "whichever line is open first" (line kFirstOpenLine): what a file from before lines, or one
// whose "line_list" stops short, means. That line is decided each time the slot is looked up, so a document loaded
// before the scan still lands on the first line found. The marker stays inside the document: channelAt() and the
// disposer always get a real line.
class Receiver {
 public:
  static constexpr int kMaxAddress = 99;
  static constexpr int kFirstOpenLine = -1;
  // Far beyond any real label; a document with longer names is refused.
  static constexpr int kMaxNameLength = 64;
  static bool isValidChannelType(int channelType) { return channelType == 1 || channelType == 2 || channelType == 4; }

  // `channelType` must be 1, 2 or 4 (see isValidChannelType).
  Receiver(QString name, int channelType);

  QString name;
  int channelType() const { return _channelType; }

  // The slots as stored: kFirstOpenLine where the document names no line; ChannelId() where unassigned.
  const QList<ChannelId>& storedChannels() const { return _slots; }
  // Slot `index`'s channel, a slot on the first open line put on `firstOpenLine`; ChannelId() for an unassigned
  // slot or one the receiver does not have.
  ChannelId channelAt(int index, int firstOpenLine) const;
  // Every slot's channel as channelAt gives it, in slot order.
  QList<ChannelId> channels(int firstOpenLine) const;
  // Whether a bound slot names a line other than A (the first open line does not count): then the file must say
  // each slot's line.
  bool hasChannelBeyondFirstLine() const;

  // Binds slot `index` to `channel` (address 0 unassigns; line kFirstOpenLine or a real line). False, and nothing
  // changes, for a slot the receiver does not have, an address outside 0..99 or a line below kFirstOpenLine.
  bool setChannel(int index, ChannelId channel);

  // Hands every bound channel to `dispose` (slots on the first open line put on `firstOpenLine`), then unassigns
  // all slots.
  void cancelAllChannel(const ChannelDisposer& dispose, int firstOpenLine);

  // {"name":…,"channelType":…,"address_list":[…]} in this key order, no white space. With `withLines`, a last key
  // "line_list" holds each slot's line label ("A" for an unassigned slot, `firstOpenLine`'s for a slot on the first
  // open line).
  QByteArray toJson(bool withLines = false, int firstOpenLine = 0) const;
  // Null, with `error` set, when a key is missing or has the wrong type, the channel type is not 1, 2 or 4, a
  // copied address lies outside 0..99, or a copied "line_list" entry is not a line label. Without "line_list" (or
  // past its end) slots are on the first open line.
  static std::shared_ptr<Receiver> fromJson(const QJsonObject& map, QString* error);

 private:
  int _channelType;
  QList<ChannelId> _slots;
};
