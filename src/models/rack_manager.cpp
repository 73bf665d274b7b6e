#include "models/rack_manager.h"

#include "utils/app_session.h"
#include "utils/file_path_helper.h"
#include "utils/vy_log.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimer>

std::shared_ptr<Rack> RackManager::addNewRack() {
  if (_racks.size() >= kMaxRacks) return nullptr;
  auto rack = std::make_shared<Rack>(QStringLiteral("RACK") + QString::number(_racks.size() + 1));
  _racks.append(rack);
  rackCountProvider.set(int(_racks.size()));
  return rack;
}

void RackManager::deleteRack(const std::shared_ptr<Rack>& rackRef, const ChannelDisposer& dispose) {
  const std::shared_ptr<Rack> rack = rackRef;  // the reference may point into _racks
  if (!rack) return;
  for (const auto& receiver : rack->receivers()) receiver->cancelAllChannel(dispose);
  rack->clearReceivers();
  _racks.removeOne(rack);
  rackCountProvider.set(int(_racks.size()));
}

QList<int> RackManager::getSelectedChannelList() const {
  QList<int> addresses;
  for (const auto& rack : _racks) {
    for (const auto& receiver : rack->receivers()) addresses.append(receiver->addressOfChannels());
  }
  return addresses;
}

QByteArray RackManager::toJson() const {
  QByteArray out = "[";
  for (qsizetype i = 0; i < _racks.size(); ++i) {
    if (i > 0) out += ',';
    out += _racks[i]->toJson();
  }
  out += ']';
  return out;
}

bool RackManager::isJsonModified() const { return toJson() != _savedDocument; }

bool RackManager::save(const QString& path, QString* error) {
  const QByteArray text = toJson();
  if (!FilePathHelper::writeAtomically(path, text, error)) return false;
  _filePath = path;
  _lastJson = QString::fromUtf8(text);
  _savedDocument = text;
  return true;
}

bool RackManager::_decode(const QByteArray& bytes, QList<std::shared_ptr<Rack>>* racks, QString* error) const {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    *error = parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
    return false;
  }
  if (!doc.isArray()) {
    *error = QStringLiteral("the document is not an array");
    return false;
  }
  const QJsonArray array = doc.array();
  if (array.size() > kMaxRacks) {
    *error = QStringLiteral("the document has %1 racks, more than %2").arg(array.size()).arg(kMaxRacks);
    return false;
  }
  // Where each address is bound, so a second binding can name the first.
  QHash<int, QString> boundAt;
  for (const QJsonValue& element : array) {
    if (!element.isObject()) {
      *error = QStringLiteral("a rack is not an object");
      return false;
    }
    std::shared_ptr<Rack> rack = Rack::fromJson(element.toObject(), error);
    if (!rack) return false;
    for (const std::shared_ptr<Receiver>& receiver : rack->receivers())
      for (int address : receiver->addressOfChannels()) {
        if (address == 0) continue;
        const QString here = rack->name + u' ' + receiver->name;
        if (boundAt.contains(address)) {
          *error = QStringLiteral("address %1 is bound twice (%2, %3)")
                       .arg(QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')), boundAt[address], here);
          return false;
        }
        boundAt.insert(address, here);
      }
    racks->append(std::move(rack));
  }
  return true;
}

QCoro::Task<bool> RackManager::load(const QString& path) {
  QString error;
  QList<std::shared_ptr<Rack>> racks;
  const std::optional<QByteArray> bytes =
      FilePathHelper::readRegularFile(path, FilePathHelper::kMaxDocumentBytes, &error);
  if (!bytes) {
    error = path + QStringLiteral(": ") + error;
  } else if (_decode(*bytes, &racks, &error)) {
    // Only a whole, valid document replaces the current one.
    _racks = std::move(racks);
    _notifyAfterLoad();
    _filePath = path;
    _lastJson = QString::fromUtf8(*bytes);
    // The racks as read, in our own form: spacing, key order and ignored extras do not count as changes.
    _savedDocument = toJson();
    _lastLoadError.clear();
    co_return true;
  }
  logger().warning(QStringLiteral("Error loading from JSON file: ") + error);
  _lastLoadError = error;
  co_return false;
}

void RackManager::replaceWithUnsaved(QList<std::shared_ptr<Rack>> racks) {
  _racks = std::move(racks);
  _filePath.reset();
  _savedDocument = toJson();
  _notifyAfterLoad();
}

void RackManager::_notifyAfterLoad() {
  // Going through 0 makes every watcher rebuild, even where a count did not change.
  QTimer::singleShot(100, &rackCountProvider, [this] {
    rackCountProvider.set(0);
    rackCountProvider.set(int(_racks.size()));
    for (const auto& rack : _racks) {
      rack->receiverCountProvider.set(0);
      rack->receiverCountProvider.set(int(rack->receivers().size()));
    }
  });
}

RackManager& rackManager() {
  return AppSession::current().single<RackManager>([] { return new RackManager(); });
}
