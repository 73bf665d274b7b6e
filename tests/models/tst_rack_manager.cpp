#include "../log_tap.h"
#include "models/rack_manager.h"
#include "models/rack_sample.h"
#include "utils/file_path_helper.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

class TstRackManager : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init();
  void cleanup();
  void savesTheExactJsonForm();
  void roundTripAndModifiedFlag();
  void loadCopiesOnlyTheSlotsTheReceiverHas();
  void handWrittenDocumentIsNotModified_data();
  void handWrittenDocumentIsNotModified();
  void sampleDocumentIsNotModified();
  void sampleDocumentGroupsNeighbours_data();
  void sampleDocumentGroupsNeighbours();
  void loadFailureLeavesDocumentUnchanged_data();
  void loadFailureLeavesDocumentUnchanged();
  void loadNamesTheLimitItRefuses_data();
  void loadNamesTheLimitItRefuses();
  void largestAllowedDocumentLoadsAndEditsStopAtTheLimits();
  void loadNotifiesCountsLater();
  void namesNewRacksByCount();
  void deleteRackDisposesExactlyTheBoundAddresses();
  void setChannelRejectsMissingSlotsAndBadAddresses_data();
  void setChannelRejectsMissingSlotsAndBadAddresses();
  void interruptedSaveLeavesTheOldFile();
  void saveToAnUnwritablePlaceKeepsState();

 private:
  QString path(const QString& name) const { return _dir->filePath(name); }
  void writeFile(const QString& file, const QByteArray& content) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
  }
  static QByteArray readFile(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // One rack holding a 2-channel receiver bound to 5 and nothing.
  // `racks` racks "RACK-1"… of `receivers` receivers with `channelType` slots; the first 99 slots bound to 1..99.
  // Names padded with "x" to the lengths given (0: short names).
  static QByteArray document(int racks, int receivers, int channelType, int rackName = 0, int receiverName = 0) {
    QByteArray text = "[";
    int address = 0;
    for (int r = 0; r < racks; ++r) {
      if (r > 0) text += ',';
      text += "{\"name\":\"" + padded("RACK-" + QByteArray::number(r + 1), rackName) + "\",\"receivers\":[";
      for (int x = 0; x < receivers; ++x) {
        if (x > 0) text += ',';
        text += "{\"name\":\"" + padded("RX" + QByteArray::number(x + 1), receiverName) +
                "\",\"channelType\":" + QByteArray::number(channelType) + ",\"address_list\":[";
        for (int c = 0; c < channelType; ++c) {
          if (c > 0) text += ',';
          text += QByteArray::number(address < 99 ? ++address : 0);
        }
        text += "]}";
      }
      text += "]}";
    }
    return text + "]";
  }
  static QByteArray padded(const QByteArray& name, int length) {
    return length > name.size() ? name + QByteArray(length - name.size(), 'x') : name;
  }

  static void fillSmallDocument(RackManager& manager) {
    auto rack = manager.addNewRack();
    auto receiver = rack->addReceiver(QStringLiteral("RX1"), 2);
    QVERIFY(receiver);
    QVERIFY(receiver->setChannel(0, 5));
  }

  std::unique_ptr<QTemporaryDir> _dir;
  QStringList _logLines;
  QList<VyLogLevel> _logLevels;
  VyLog::LineSink _previousSink;
};

void TstRackManager::init() {
  _dir = std::make_unique<QTemporaryDir>();
  _logLines.clear();
  _logLevels.clear();
  _previousSink = VyLog::setLineSink([this](VyLogLevel level, const QString& line) {
    _logLevels.append(level);
    _logLines.append(line);
  });
}

void TstRackManager::cleanup() { VyLog::setLineSink(_previousSink); }

void TstRackManager::savesTheExactJsonForm() {
  RackManager manager;
  QVERIFY(manager.isEmpty());
  QCOMPARE(manager.lastJson(), QStringLiteral("[]"));
  QVERIFY(!manager.isJsonModified());
  fillSmallDocument(manager);
  QVERIFY(manager.isJsonModified());

  QString error;
  QVERIFY2(manager.save(path("rackConf.json"), &error), qPrintable(error));
  const QByteArray expected = R"([{"name":"RACK1","receivers":[{"name":"RX1","channelType":2,"address_list":[5,0]}]}])";
  QCOMPARE(readFile(path("rackConf.json")), expected);
  QCOMPARE(manager.filePath(), std::optional<QString>(path("rackConf.json")));
  QCOMPARE(manager.lastJson(), QString::fromUtf8(expected));
  QVERIFY(!manager.isJsonModified());
}

void TstRackManager::roundTripAndModifiedFlag() {
  RackManager source;
  fillSmallDocument(source);
  // Names that need escaping, and non-ASCII text, survive the trip.
  auto rack = source.addNewRack();
  rack->name = QStringLiteral("Stage \"left\"\\ 舞台\t1");
  auto quad = rack->addReceiver(QStringLiteral("RX/1 {a}"), 4);
  QVERIFY(quad->setChannel(3, 64));
  rack->addReceiver(QStringLiteral(""), 1);
  source.addNewRack();  // a rack with no receivers
  QVERIFY(source.save(path("doc.json")));

  RackManager loaded;
  QVERIFY(QCoro::waitFor(loaded.load(path("doc.json"))));
  QCOMPARE(loaded.toJson(), source.toJson());
  QCOMPARE(loaded.racks().size(), 3);
  QCOMPARE(loaded.racks()[1]->name, rack->name);
  QCOMPARE(loaded.racks()[1]->receivers()[0]->addressOfChannels(), (QList<int>{0, 0, 0, 64}));
  QCOMPARE(loaded.filePath(), std::optional<QString>(path("doc.json")));
  QVERIFY(!loaded.isJsonModified());

  const QString oldName = loaded.racks()[0]->name;
  loaded.racks()[0]->name = QStringLiteral("Renamed");
  QVERIFY(loaded.isJsonModified());
  loaded.racks()[0]->name = oldName;
  QVERIFY(!loaded.isJsonModified());
  QVERIFY(loaded.racks()[0]->receivers()[0]->setChannel(1, 9));
  QVERIFY(loaded.isJsonModified());
}

void TstRackManager::loadCopiesOnlyTheSlotsTheReceiverHas() {
  // Six addresses for four slots: the first four count and the rest are not even looked at. Too few leave zeros.
  writeFile(path("doc.json"),
            R"([{"name":"R","receivers":[{"name":"A","channelType":4,"address_list":[1,2,3,4,5,"x"]},)"
            R"({"name":"B","channelType":2,"address_list":[7]},{"name":"C","channelType":1,"address_list":[]}]}])");
  RackManager manager;
  QVERIFY(QCoro::waitFor(manager.load(path("doc.json"))));
  const auto& receivers = manager.racks()[0]->receivers();
  QCOMPARE(receivers.size(), 3);
  QCOMPARE(receivers[0]->channelType(), 4);
  QCOMPARE(receivers[0]->addressOfChannels(), (QList<int>{1, 2, 3, 4}));
  QCOMPARE(receivers[1]->addressOfChannels(), (QList<int>{7, 0}));
  QCOMPARE(receivers[2]->addressOfChannels(), (QList<int>{0}));
  QCOMPARE(manager.getSelectedChannelList(), (QList<int>{1, 2, 3, 4, 7, 0, 0}));
}

void TstRackManager::handWrittenDocumentIsNotModified_data() {
  QTest::addColumn<QByteArray>("text");
  const QByteArray compact = R"([{"name":"RACK1","receivers":[{"name":"RX1","channelType":2,"address_list":[5,0]}]}])";
  QTest::newRow("our own form") << compact;
  QTest::newRow("pretty-printed") << QJsonDocument::fromJson(compact).toJson(QJsonDocument::Indented);
  QTest::newRow("spaced, CRLF, keys in another order") << QByteArray(
      "[ {\r\n \"receivers\" : [ { \"address_list\": [ 5, 0 ], \"channelType\": 2, \"name\": "
      "\"RX1\" } ],\r\n \"name\" : \"RACK1\" } ]\r\n");
  QTest::newRow("extra addresses and keys we ignore")
      << QByteArray(R"([{"name":"RACK1","note":"stage left","receivers":[{"name":"RX1","channelType":2,)"
                    R"("address_list":[5,0,7,8]}]}])");
}

void TstRackManager::handWrittenDocumentIsNotModified() {
  QFETCH(QByteArray, text);
  writeFile(path("doc.json"), text);
  RackManager manager;
  QVERIFY(QCoro::waitFor(manager.load(path("doc.json"))));
  QCOMPARE(manager.lastJson(), QString::fromUtf8(text));  // the text as read is kept
  QVERIFY(!manager.isJsonModified());
  // A real change still counts, and undoing it does too.
  manager.racks()[0]->receivers()[0]->setChannel(1, 9);
  QVERIFY(manager.isJsonModified());
  manager.racks()[0]->receivers()[0]->setChannel(1, 0);
  QVERIFY(!manager.isJsonModified());
  manager.racks()[0]->receivers()[0]->name = QStringLiteral("RX2");
  QVERIFY(manager.isJsonModified());
}

void TstRackManager::sampleDocumentIsNotModified() {
  RackManager manager;
  QVERIFY(manager.save(path("old.json")));
  RackManager sample;
  fillSmallDocument(sample);
  manager.replaceWithUnsaved(sample.racks());
  QCOMPARE(manager.toJson(), sample.toJson());
  QVERIFY(!manager.isJsonModified());
  QVERIFY(!manager.filePath());  // a first save asks where
  QTRY_COMPARE(manager.rackCountProvider.value(), 1);
  manager.racks()[0]->name = QStringLiteral("Stage");
  QVERIFY(manager.isJsonModified());
}

void TstRackManager::sampleDocumentGroupsNeighbours_data() {
  QTest::addColumn<QString>("channels");  // address:family, in any order
  QTest::addColumn<QByteArray>("receivers");
  QTest::newRow("the simulated rack") << "12:e,1:a,2:a,3:a,4:a,5:b,6:b,9:c"
                                      << QByteArray(R"(4[1,2,3,4] 2[5,6] 1[9] 1[12])");
  QTest::newRow("three share a 4-channel receiver") << "7:a,8:a,9:a" << QByteArray("4[7,8,9,0]");
  QTest::newRow("five: four and one") << "1:a,2:a,3:a,4:a,5:a" << QByteArray("4[1,2,3,4] 1[5]");
  QTest::newRow("a gap or another family starts a receiver") << "1:a,3:a,4:b" << QByteArray("1[1] 1[3] 1[4]");
  QTest::newRow("nothing found") << "" << QByteArray();
}

void TstRackManager::sampleDocumentGroupsNeighbours() {
  QFETCH(QString, channels);
  QFETCH(QByteArray, receivers);
  QList<SampleChannel> list;
  for (const QString& item : channels.split(u',', Qt::SkipEmptyParts))
    list.append({item.section(u':', 0, 0).toInt(), item.section(u':', 1)});
  const QList<std::shared_ptr<Rack>> racks = sampleRackDocument(list);
  QCOMPARE(racks.size(), receivers.isEmpty() ? 0 : 1);
  if (racks.isEmpty()) return;
  QCOMPARE(racks[0]->name, QStringLiteral("RACK1"));
  QByteArrayList shown;
  int n = 0;
  for (const auto& receiver : racks[0]->receivers()) {
    QCOMPARE(receiver->name, QStringLiteral("RX") + QString::number(++n));
    QByteArrayList addresses;
    for (int a : receiver->addressOfChannels()) addresses << QByteArray::number(a);
    shown << QByteArray::number(receiver->channelType()) + '[' + addresses.join(',') + ']';
  }
  QCOMPARE(shown.join(' '), receivers);
  QCOMPARE(racks[0]->receiverCountProvider.value(), n);
}

void TstRackManager::loadFailureLeavesDocumentUnchanged_data() {
  QTest::addColumn<QByteArray>("content");  // empty: no file at all
  const auto receiverWith = [](const QByteArray& fields) {
    return "[{\"name\":\"R\",\"receivers\":[{" + fields + "}]}]";
  };
  QTest::newRow("no file") << QByteArray();
  // Not regular files: never opened, so nothing blocks or reads for ever.
  QTest::newRow("named pipe") << QByteArray("<fifo>");
  QTest::newRow("link to /dev/zero") << QByteArray("<zero>");
  QTest::newRow("folder") << QByteArray("<folder>");
  QTest::newRow("valid but over the size limit") << QByteArray("<huge>");
  QTest::newRow("not JSON") << QByteArray("[{\"name\":");
  QTest::newRow("binary") << QByteArray("\x00\xff\x01", 3);
  QTest::newRow("top level is an object") << QByteArray(R"({"name":"R","receivers":[]})");
  QTest::newRow("rack is not an object") << QByteArray(R"([["R"]])");
  QTest::newRow("rack name missing") << QByteArray(R"([{"receivers":[]}])");
  QTest::newRow("rack name is a number") << QByteArray(R"([{"name":1,"receivers":[]}])");
  QTest::newRow("receivers missing") << QByteArray(R"([{"name":"R"}])");
  QTest::newRow("receivers is an object") << QByteArray(R"([{"name":"R","receivers":{}}])");
  QTest::newRow("receiver is not an object") << QByteArray(R"([{"name":"R","receivers":[4]}])");
  QTest::newRow("receiver name missing") << receiverWith(R"("channelType":1,"address_list":[0])");
  QTest::newRow("channelType is a string") << receiverWith(R"("name":"A","channelType":"4","address_list":[0])");
  QTest::newRow("channelType missing") << receiverWith(R"("name":"A","address_list":[0])");
  QTest::newRow("channelType 3") << receiverWith(R"("name":"A","channelType":3,"address_list":[0])");
  QTest::newRow("channelType 0") << receiverWith(R"("name":"A","channelType":0,"address_list":[])");
  QTest::newRow("channelType -4") << receiverWith(R"("name":"A","channelType":-4,"address_list":[])");
  QTest::newRow("channelType huge") << receiverWith(R"("name":"A","channelType":1000000000,"address_list":[])");
  QTest::newRow("channelType fractional") << receiverWith(R"("name":"A","channelType":2.5,"address_list":[])");
  QTest::newRow("address_list missing") << receiverWith(R"("name":"A","channelType":2)");
  QTest::newRow("address_list is a string") << receiverWith(R"("name":"A","channelType":2,"address_list":"1,2")");
  QTest::newRow("address is a string") << receiverWith(R"("name":"A","channelType":2,"address_list":[1,"2"])");
  QTest::newRow("address is null") << receiverWith(R"("name":"A","channelType":2,"address_list":[null,2])");
  QTest::newRow("address is fractional") << receiverWith(R"("name":"A","channelType":2,"address_list":[1.5,2])");
  QTest::newRow("address 100") << receiverWith(R"("name":"A","channelType":2,"address_list":[1,100])");
  QTest::newRow("address negative") << receiverWith(R"("name":"A","channelType":1,"address_list":[-1])");
  QTest::newRow("65 racks") << document(65, 1, 1);
  QTest::newRow("65 receivers in a rack") << document(1, 65, 1);
  QTest::newRow("rack name of 65 characters") << document(1, 1, 1, 65, 8);
  QTest::newRow("receiver name of 65 characters") << document(1, 1, 1, 8, 65);
  QTest::newRow("address in two slots of a receiver")
      << receiverWith(R"("name":"A","channelType":2,"address_list":[7,7])");
  QTest::newRow("address in two racks") << QByteArray(
      R"([{"name":"R1","receivers":[{"name":"A","channelType":1,"address_list":[7]}]},)"
      R"({"name":"R2","receivers":[{"name":"B","channelType":2,"address_list":[0,7]}]}])");
  // A fault in a later rack must not leave the earlier racks half-applied.
  QTest::newRow("second rack bad") << QByteArray(R"([{"name":"OK","receivers":[]},{"name":"R","receivers":[1]}])");
}

void TstRackManager::loadFailureLeavesDocumentUnchanged() {
  QFETCH(QByteArray, content);
  RackManager manager;
  fillSmallDocument(manager);
  QVERIFY(manager.save(path("current.json")));
  manager.racks()[0]->name = QStringLiteral("edited since save");
  const QByteArray documentBefore = manager.toJson();
  const auto racksBefore = manager.racks();
  const auto receiversBefore = racksBefore[0]->receivers();

  const QString file = path("bad.json");
  if (content == "<fifo>")
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
  else if (content == "<zero>")
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
  else if (content == "<folder>")
    QVERIFY(QDir().mkpath(file));
  else if (content == "<huge>")
    writeFile(file, "[" + QByteArray(FilePathHelper::kMaxDocumentBytes, ' ') + "]");
  else if (!content.isEmpty())
    writeFile(file, content);
  _logLines.clear();
  _logLevels.clear();
  QVERIFY(!QCoro::waitFor(manager.load(file)));

  QCOMPARE(manager.toJson(), documentBefore);
  QCOMPARE(manager.racks(), racksBefore);  // the very same objects
  QCOMPARE(manager.racks()[0]->receivers(), receiversBefore);
  QCOMPARE(manager.filePath(), std::optional<QString>(path("current.json")));
  QCOMPARE(manager.lastJson(), QString::fromUtf8(readFile(path("current.json"))));
  QVERIFY(manager.isJsonModified());

  // Nothing is scheduled either: the counts stay as they were.
  QSignalSpy counts(&manager.rackCountProvider, &ObservableBase::changed);
  QTest::qWait(150);
  QCOMPARE(counts.count(), 0);

  SKIP_LOG_TEXT_CHECKS();
  QCOMPARE(_logLines.size(), 1);
  QVERIFY2(_logLines[0].contains(QStringLiteral("Error loading from JSON file: ")), qPrintable(_logLines[0]));
  QCOMPARE(_logLevels[0], VyLogLevel::warning);
}

// The limits are said, not just kept: the reason names what went beyond them.
void TstRackManager::loadNamesTheLimitItRefuses_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("reason");
  QTest::newRow("racks") << document(65, 0, 1) << "the document has 65 racks, more than 64";
  QTest::newRow("receivers") << document(2, 65, 1) << "rack \"RACK-1\" has 65 receivers, more than 64";
  QTest::newRow("rack name") << document(1, 1, 1, 65, 8) << "rack \"name\" is longer than 64 characters";
  QTest::newRow("receiver name") << document(1, 1, 1, 8, 65) << "receiver \"name\" is longer than 64 characters";
  QTest::newRow("address twice")
      << QByteArray(R"([{"name":"R1","receivers":[{"name":"A","channelType":1,"address_list":[7]}]},)"
                    R"({"name":"R2","receivers":[{"name":"B","channelType":2,"address_list":[0,7]}]}])")
      << "address 07 is bound twice (R1 A, R2 B)";
}

void TstRackManager::loadNamesTheLimitItRefuses() {
  QFETCH(QByteArray, content);
  QFETCH(QString, reason);
  RackManager manager;
  writeFile(path("over.json"), content);
  QVERIFY(!QCoro::waitFor(manager.load(path("over.json"))));
  QCOMPARE(manager.lastLoadError(), reason);
  QVERIFY(manager.isEmpty());
}

// The largest document the limits allow loads whole, and editing stops at them: what is saved can be loaded again.
void TstRackManager::largestAllowedDocumentLoadsAndEditsStopAtTheLimits() {
  RackManager manager;
  writeFile(path("largest.json"), document(RackManager::kMaxRacks, Rack::kMaxReceivers, 4, Receiver::kMaxNameLength,
                                           Receiver::kMaxNameLength));
  QVERIFY2(QCoro::waitFor(manager.load(path("largest.json"))), qPrintable(manager.lastLoadError()));
  QCOMPARE(manager.racks().size(), 64);
  QCOMPARE(manager.racks().last()->receivers().size(), 64);
  QCOMPARE(manager.racks().last()->receivers().last()->name.size(), 64);
  const QList<int> bound = manager.getSelectedChannelList();
  QCOMPARE(bound.size(), 64 * 64 * 4);
  QCOMPARE(int(std::count_if(bound.cbegin(), bound.cend(), [](int a) { return a > 0; })), 99);

  QVERIFY(!manager.addNewRack());
  QCOMPARE(manager.racks().size(), 64);
  QVERIFY(!manager.racks().first()->addReceiver(QStringLiteral("RX65"), 1));
  QCOMPARE(manager.racks().first()->receivers().size(), 64);
  QVERIFY(manager.save(path("again.json")));
  RackManager again;
  QVERIFY(QCoro::waitFor(again.load(path("again.json"))));
}

void TstRackManager::loadNotifiesCountsLater() {
  RackManager source;
  fillSmallDocument(source);
  source.racks()[0]->addReceiver(QStringLiteral("RX2"), 4);
  source.addNewRack();
  QVERIFY(source.save(path("doc.json")));

  RackManager manager;
  manager.addNewRack();
  manager.addNewRack();  // already 2, the count the file brings
  QList<int> rackCounts;
  manager.rackCountProvider.watch(this, [&](int n) { rackCounts.append(n); });
  QVERIFY(QCoro::waitFor(manager.load(path("doc.json"))));
  QVERIFY(rackCounts.isEmpty());

  QList<int> receiverCounts;
  manager.racks()[0]->receiverCountProvider.watch(this, [&](int n) { receiverCounts.append(n); });
  // Through 0, so that watchers rebuild even though the rack count did not change.
  QTRY_COMPARE_WITH_TIMEOUT(rackCounts, (QList<int>{0, 2}), 5000);
  QCOMPARE(receiverCounts, (QList<int>{2}));
  QCOMPARE(manager.racks()[1]->receiverCountProvider.value(), 0);
}

void TstRackManager::namesNewRacksByCount() {
  RackManager manager;
  QList<int> counts;
  manager.rackCountProvider.watch(this, [&](int n) { counts.append(n); });
  auto first = manager.addNewRack();
  auto second = manager.addNewRack();
  QCOMPARE(first->name, QStringLiteral("RACK1"));
  QCOMPARE(second->name, QStringLiteral("RACK2"));
  manager.deleteRack(first, {});
  QCOMPARE(manager.addNewRack()->name, QStringLiteral("RACK2"));  // the number is not unique
  QCOMPARE(counts, (QList<int>{1, 2, 1, 2}));
  QCOMPARE(manager.racks()[0], second);
}

void TstRackManager::deleteRackDisposesExactlyTheBoundAddresses() {
  RackManager manager;
  auto keep = manager.addNewRack();
  QVERIFY(keep->addReceiver(QStringLiteral("RX1"), 1)->setChannel(0, 40));
  auto doomed = manager.addNewRack();
  auto quad = doomed->addReceiver(QStringLiteral("RX1"), 4);
  QVERIFY(quad->setChannel(0, 3));
  QVERIFY(quad->setChannel(2, 7));
  doomed->addReceiver(QStringLiteral("RX2"), 1);  // unassigned
  QVERIFY(doomed->addReceiver(QStringLiteral("RX3"), 2)->setChannel(1, 12));

  QList<int> disposed;
  manager.deleteRack(manager.racks()[1], [&](int address) { disposed.append(address); });
  QCOMPARE(disposed, (QList<int>{3, 7, 12}));
  QCOMPARE(manager.racks(), (QList<std::shared_ptr<Rack>>{keep}));
  QCOMPARE(manager.rackCountProvider.value(), 1);
  QVERIFY(doomed->receivers().isEmpty());
  QCOMPARE(quad->addressOfChannels(), (QList<int>{0, 0, 0, 0}));  // a view still holding it sees no binding
  QCOMPARE(manager.getSelectedChannelList(), (QList<int>{40}));

  // A receiver released on its own, as the receiver tile's "Delete" does.
  disposed.clear();
  auto single = keep->receivers()[0];
  single->cancelAllChannel([&](int address) { disposed.append(address); });
  QVERIFY(keep->removeReceiver(single));
  QCOMPARE(disposed, (QList<int>{40}));
  QVERIFY(keep->receivers().isEmpty());
  QVERIFY(!keep->removeReceiver(single));
}

void TstRackManager::setChannelRejectsMissingSlotsAndBadAddresses_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("address");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("last slot") << 1 << 64 << true;
  QTest::newRow("unassign") << 0 << 0 << true;
  QTest::newRow("highest address") << 0 << 99 << true;
  QTest::newRow("index past the slots") << 2 << 5 << false;
  QTest::newRow("negative index") << -1 << 5 << false;
  QTest::newRow("address 100") << 0 << 100 << false;
  QTest::newRow("negative address") << 0 << -1 << false;
}

void TstRackManager::setChannelRejectsMissingSlotsAndBadAddresses() {
  QFETCH(int, index);
  QFETCH(int, address);
  QFETCH(bool, accepted);
  Rack rack(QStringLiteral("R"));
  QVERIFY(!rack.addReceiver(QStringLiteral("bad"), 3));
  QVERIFY(rack.receivers().isEmpty());
  auto receiver = rack.addReceiver(QStringLiteral("RX1"), 2);
  QVERIFY(receiver->setChannel(0, 8));
  QVERIFY(receiver->setChannel(1, 9));
  QCOMPARE(receiver->setChannel(index, address), accepted);
  QList<int> expected{8, 9};
  if (accepted) expected[index] = address;
  QCOMPARE(receiver->addressOfChannels(), expected);
}

void TstRackManager::interruptedSaveLeavesTheOldFile() {
  RackManager manager;
  fillSmallDocument(manager);
  const QString file = path("rackConf.json");
  QVERIFY(manager.save(file));
  const QByteArray old = readFile(file);
  const QString oldJson = manager.lastJson();

  // Grow the document well past the size limit set below.
  auto rack = manager.addNewRack();
  for (int i = 0; i < 100; ++i) rack->addReceiver(QStringLiteral("RX%1").arg(i), 4);
  const QString other = path("other.json");

  // A file-size limit makes the write run out of room part-way, as a full disk or a crash would cut it short.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 512;
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
  QString error;
  const bool replaced = manager.save(file, &error);
  const bool savedAsOther = manager.save(other);
  setrlimit(RLIMIT_FSIZE, &saved);

  QVERIFY(!replaced);
  QVERIFY(!error.isEmpty());
  QVERIFY(!savedAsOther);
  QCOMPARE(readFile(file), old);
  QVERIFY(!QFile::exists(other));
  QCOMPARE(QDir(_dir->path()).entryList(QDir::Files), QStringList{"rackConf.json"});  // no leftovers
  QCOMPARE(manager.filePath(), std::optional<QString>(file));
  QCOMPARE(manager.lastJson(), oldJson);
  QVERIFY(manager.isJsonModified());

  QVERIFY(manager.save(file));
  QCOMPARE(readFile(file), manager.toJson());
}

void TstRackManager::saveToAnUnwritablePlaceKeepsState() {
  RackManager manager;
  fillSmallDocument(manager);
  QString error;
  QVERIFY(!manager.save(path("no/such/folder/rack.json"), &error));
  QVERIFY(!error.isEmpty());
  QVERIFY(!manager.filePath());
  QCOMPARE(manager.lastJson(), QStringLiteral("[]"));
  QVERIFY(manager.isJsonModified());
}

QTEST_GUILESS_MAIN(TstRackManager)
#include "tst_rack_manager.moc"
