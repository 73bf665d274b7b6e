/*
 * Owns the list of racks and moves it between memory and a JSON file. Loading decodes into a
 * separate list, which replaces the current racks after the whole document has passed; saving
 * writes the encoded text and then records it. Both keep that encoding in _savedDocument, and
 * isJsonModified encodes the racks again and compares. Slots stored on the first open line get
 * their real line from _openLines whenever channels are listed, released or written with lines, so
 * setOpenLines affects those results as well.
 */
#include "models/rack_manager.h"

#include "utils/app_session.h"
#include "utils/file_path_helper.h"
#include "utils/vy_log.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimer>

#include <algorithm>
#include <map>

std::shared_ptr<Rack> RackManager::addNewRack() {
  if (_racks.size() >= kMaxRacks) return nullptr;
  // The number comes from the current size: with RACK1 to RACK3 present and RACK1 deleted, the
  // size is 2 and the next rack is RACK3 again.
  auto rack = std::make_shared<Rack>(QStringLiteral("RACK") + QString::number(_racks.size() + 1));
  _racks.append(rack);
  rackCountProvider.set(int(_racks.size()));
  return rack;
}

void RackManager::deleteRack(const std::shared_ptr<Rack>& rackRef, const ChannelDisposer& dispose) {
  const std::shared_ptr<Rack> rack = rackRef;  // the reference may point into _racks
  if (!rack) return;
  // Must run before clearReceivers, which empties the list that this loop walks to find the bound
  // slots.
  for (const auto& receiver : rack->receivers()) receiver->cancelAllChannel(dispose, firstOpenLine());
  rack->clearReceivers();
  _racks.removeOne(rack);
  rackCountProvider.set(int(_racks.size()));
}

void RackManager::setOpenLines(QList<int> lines) {
  // std::unique drops only adjacent duplicates, so the sort has to come first: {2, 0, 2} becomes
  // {0, 2, 2} and then {0, 2}. firstOpenLine also relies on the order, as it takes the first
  // element as the lowest.
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  _openLines = std::move(lines);
}

int RackManager::firstOpenLine() const { return _openLines.isEmpty() ? 0 : _openLines.first(); }

QList<ChannelId> RackManager::getSelectedChannelList() const {
  QList<ChannelId> channels;
  for (const auto& rack : _racks) {
    for (const auto& receiver : rack->receivers()) channels.append(receiver->channels(firstOpenLine()));
  }
  return channels;
}

QStringList RackManager::missingLineNotes() const {
  std::map<int, int> slotsOnLine;  // by line, so the notes come in line order
  for (const auto& rack : _racks)
    for (const auto& receiver : rack->receivers())
      for (const ChannelId& stored : receiver->storedChannels())
        if (!stored.isNone() && stored.line != Receiver::kFirstOpenLine && !_openLines.contains(stored.line))
          ++slotsOnLine[stored.line];
  QStringList notes;
  for (const auto& [line, count] : slotsOnLine)
    notes << (count == 1
                  ? QStringLiteral("Line %1 is not open: 1 slot keeps its channel.").arg(ChannelId::lineLabel(line))
                  : QStringLiteral("Line %1 is not open: %2 slots keep their channels.")
                        .arg(ChannelId::lineLabel(line))
                        .arg(count));
  return notes;
}

QByteArray RackManager::toJson() const {
  // Decided once for the whole document: a single slot bound beyond line A gives every receiver a
  // "line_list", even those entirely on line A.
  const bool withLines = std::any_of(_racks.cbegin(), _racks.cend(), [](const std::shared_ptr<Rack>& rack) {
    return std::any_of(rack->receivers().cbegin(), rack->receivers().cend(),
                       [](const std::shared_ptr<Receiver>& receiver) { return receiver->hasChannelBeyondFirstLine(); });
  });
  QByteArray out = "[";
  for (qsizetype i = 0; i < _racks.size(); ++i) {
    if (i > 0) out += ',';
    out += _racks[i]->toJson(withLines, firstOpenLine());
  }
  out += ']';
  return out;
}

bool RackManager::isJsonModified() const { return toJson() != _savedDocument; }

bool RackManager::save(const QString& path, QString* error) {
  const QByteArray text = toJson();
  // Path, text and comparison base change only after the write has succeeded. After a failure the
  // document therefore still counts as modified if it did before.
  if (!FilePathHelper::writeAtomically(path, text, error)) return false;
  _filePath = path;
  _lastJson = QString::fromUtf8(text);
  _savedDocument = text;
  return true;
}

// Appends racks to `racks` as they pass, so after a false return the list may hold the first few;
// callers must discard it. `error` is written without a null check and must point to a string.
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
  // Where each channel is bound, so a second binding can name the first. A slot on the first open line is taken as
  // line A: that is where it lands whenever line A is open.
  QHash<ChannelId, QString> boundAt;
  for (const QJsonValue& element : array) {
    if (!element.isObject()) {
      *error = QStringLiteral("a rack is not an object");
      return false;
    }
    std::shared_ptr<Rack> rack = Rack::fromJson(element.toObject(), error);
    if (!rack) return false;
    for (const std::shared_ptr<Receiver>& receiver : rack->receivers())
      for (const ChannelId& channel : receiver->channels(0)) {
        if (channel.isNone()) continue;
        const QString here = rack->name + u' ' + receiver->name;
        if (boundAt.contains(channel)) {
          *error = QStringLiteral("address %1 is bound twice (%2, %3)")
                       .arg(channel.text(channel.line != 0), boundAt[channel], here);
          return false;
        }
        boundAt.insert(channel, here);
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
    // Only schedules the notification. The path, text and comparison base set below are in place
    // before any watcher is told, because the rest runs without suspending.
    _notifyAfterLoad();
    _filePath = path;
    _lastJson = QString::fromUtf8(*bytes);
    // The racks as read, in our own form: spacing, key order and ignored extras do not count as changes.
    _savedDocument = toJson();
    _lastLoadError.clear();
    for (const QString& note : missingLineNotes()) logger().info(note);
    co_return true;
  }
  logger().warning(QStringLiteral("Error loading from JSON file: ") + error);
  _lastLoadError = error;
  co_return false;
}

void RackManager::replaceWithUnsaved(QList<std::shared_ptr<Rack>> racks) {
  _racks = std::move(racks);
  _filePath.reset();
  // Taken from the new racks, so isJsonModified starts out false although no file holds them.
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
