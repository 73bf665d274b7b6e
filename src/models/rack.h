#pragma once

#include "models/receiver.h"
#include "utils/observable.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// One rack of the arrangement: a named list of receivers in display order.
class Rack {
 public:
  // Far beyond any real installation; a document beyond it is refused, and no more are added.
  static constexpr int kMaxReceivers = 64;

  explicit Rack(QString name);
  Rack(const Rack&) = delete;
  Rack& operator=(const Rack&) = delete;

  QString name;
  const QList<std::shared_ptr<Receiver>>& receivers() const { return _receivers; }
  // The rack's view sets it to the receiver count after each change and rebuilds on it.
  Observable<int> receiverCountProvider{0};

  // Appends a receiver with every slot unassigned. Null, and nothing added, when `channelType` is not 1, 2 or 4 or
  // the rack holds kMaxReceivers already (a document beyond that could not be loaded again).
  std::shared_ptr<Receiver> addReceiver(const QString& name, int channelType);
  // Takes the receiver out of the rack; its slots are the caller's to release first (Receiver::cancelAllChannel).
  bool removeReceiver(const std::shared_ptr<Receiver>& receiver);
  void clearReceivers() { _receivers.clear(); }

  // {"name":…,"receivers":[…]} in this key order, no white space; `withLines` and `firstOpenLine` as for
  // Receiver::toJson.
  QByteArray toJson(bool withLines = false, int firstOpenLine = 0) const;
  // Null, with `error` set, when the rack or any of its receivers is malformed.
  static std::shared_ptr<Rack> fromJson(const QJsonObject& map, QString* error);

 private:
  QList<std::shared_ptr<Receiver>> _receivers;
};
