#pragma once

#include "models/rack.h"
#include "models/receiver.h"
#include "utils/observable.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The rack arrangement document: racks of receivers whose channel slots are bound to bus addresses, saved to and
// loaded from a JSON file the operator chooses.
class RackManager {
 public:
  // Far beyond any real installation; a document beyond it is refused, and no more are added.
  static constexpr int kMaxRacks = 64;

  RackManager() = default;
  RackManager(const RackManager&) = delete;
  RackManager& operator=(const RackManager&) = delete;

  // The file last saved or loaded.
  const std::optional<QString>& filePath() const { return _filePath; }
  const QList<std::shared_ptr<Rack>>& racks() const { return _racks; }
  // The page rebuilds its rack list on it; set to the rack count after each change.
  Observable<int> rackCountProvider{0};
  // The JSON text last written or read, exactly as it was.
  const QString& lastJson() const { return _lastJson; }

  // Appends "RACK" + (rack count + 1); the number can repeat after deletions. Null, and nothing added, when the
  // document holds kMaxRacks already.
  std::shared_ptr<Rack> addNewRack();
  // Releases every bound slot of the rack through `dispose` (each on a real line), then removes the rack.
  void deleteRack(const std::shared_ptr<Rack>& rack, const ChannelDisposer& dispose);

  // The lines open now, by index (0 is "A"). Slots on the first open line are looked up on the lowest of them.
  // Until told otherwise the document takes line A alone as open, as it is with one line. A document that names its
  // lines writes such slots with the first open line's label, so a change here can make it differ from its file.
  void setOpenLines(QList<int> lines);
  const QList<int>& openLines() const { return _openLines; }
  // The lowest open line; 0 when none is open.
  int firstOpenLine() const;
  // Slot `index` of `receiver` on a real line (see Receiver::channelAt).
  ChannelId channelOf(const Receiver& receiver, int index) const { return receiver.channelAt(index, firstOpenLine()); }

  // Every slot's channel in document order, unassigned ones (ChannelId()) included, each on a real line.
  QList<ChannelId> getSelectedChannelList() const;
  // One text per line that slots are bound on but that is not open, in line order, e.g. "Line C is not open: 8
  // slots keep their channels." Those slots keep their channel, line included, and save back unchanged.
  QStringList missingLineNotes() const;
  bool isEmpty() const { return _racks.isEmpty(); }
  // Whether the document differs from the one last saved or loaded. Documents are compared, not file texts: a
  // hand-written or pretty-printed file that loads to the same racks is not modified.
  bool isJsonModified() const;

  // The document as the file holds it: a JSON array of racks, keys in fixed order, no white space. Receivers carry
  // "line_list" only when a bound slot is on a line other than A, so a document of one line reads as before lines.
  QByteArray toJson() const;

  // Replaces the file at `path` atomically: an interrupted save leaves the previous file whole. On failure returns
  // false with `error` set and keeps filePath and lastJson.
  bool save(const QString& path, QString* error = nullptr);

  // Reads the whole document from `path`. Any failure logs "Error loading from JSON file: …", yields false and
  // leaves the document, filePath and lastJson as they were. Refused too: more than kMaxRacks racks, a rack of more
  // than Rack::kMaxReceivers receivers, a name longer than Receiver::kMaxNameLength, a channel (line and address) in
  // two slots; a slot on the first open line counts as line A there.
  QCoro::Task<bool> load(const QString& path);
  // Replaces the document with `racks` that belong to no file yet (a sample to start from): not modified, no path.
  void replaceWithUnsaved(QList<std::shared_ptr<Rack>> racks);
  // Why the last load failed (which key has the wrong type, say); empty after a load that worked.
  const QString& lastLoadError() const { return _lastLoadError; }

 private:
  bool _decode(const QByteArray& bytes, QList<std::shared_ptr<Rack>>* racks, QString* error) const;
  void _notifyAfterLoad();

  std::optional<QString> _filePath;
  QList<std::shared_ptr<Rack>> _racks;
  QString _lastJson = QStringLiteral("[]");
  // Our own encoding of the document as last saved or loaded: what isJsonModified compares against.
  QByteArray _savedDocument = "[]";
  QString _lastLoadError;
  QList<int> _openLines{0};
};

// The program's rack document, created at first use.
RackManager& rackManager();
