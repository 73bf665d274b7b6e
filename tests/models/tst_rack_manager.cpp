/*
 * Tests how racks, receivers and their channel slots are loaded from JSON, edited and saved again,
 * and how sampleRackDocument() groups found channels into racks. The usual path is to write a
 * document into the temporary folder made by init(), wait for the QCoro task of load(), then
 * compare slots, modified flag and saved bytes. A slot is bound either to a named line or to a
 * "first open line" marker, which is resolved against setOpenLines() when channels are asked for
 * or labels are written. init() also diverts log lines into lists, and cleanup() must put the
 * former sink back.
 */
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

// Failures name the channels, a slot on the first open line as ":05".
char* toString(const ChannelId& channel) { return qstrdup(qPrintable(channel.text(true))); }

// QtTest runs the private slots in the order declared, with init() and cleanup() around each test
// and each data row, so no test sees the files or log lines of another. A slot ending in _data
// fills the rows for the test of the same name.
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
  void loadPutsSlotsOnTheirLinesAndSavesThemBack_data();
  void loadPutsSlotsOnTheirLinesAndSavesThemBack();
  void lineListOnlyOnceALineBeyondAIsBound();
  void slotsOnLinesNotOpenKeepTheirChannels_data();
  void slotsOnLinesNotOpenKeepTheirChannels();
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
  // Truncates, so a second write to the same name replaces the content. A failed check ends this
  // helper only: the failure is recorded, but the calling test goes on.
  void writeFile(const QString& file, const QByteArray& content) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
  }
  // A file that cannot be opened reads as empty, so an absent file and an empty one look the same
  // to the caller.
  static QByteArray readFile(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // One rack holding a 2-channel receiver bound to 5 and nothing.
  // `racks` racks "RACK-1"… of `receivers` receivers with `channelType` slots; the first 99 slots bound to 1..99.
  // Names padded with "x" to the lengths given (0: short names).
  static QByteArray document(int racks, int receivers, int channelType, int rackName = 0, int receiverName = 0) {
    // The text is put together by hand because RackManager refuses to build a document past its
    // limits, such as one of 65 racks.
    QByteArray text = "[";
    // Runs on across receivers and racks: with 2 racks of 65 one-slot receivers, RACK-1 gets 1 to
    // 65 and RACK-2 gets 66 to 99, then zeros. No address comes twice, so such a document can be
    // refused for its size or names but not for a double binding.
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
  // A length at or below the name's own returns it unchanged: 0 leaves "RX1" as it is, 8 gives
  // "RX1xxxxx".
  static QByteArray padded(const QByteArray& name, int length) {
    return length > name.size() ? name + QByteArray(length - name.size(), 'x') : name;
  }

  // In a fresh manager this gives RACK1 with one receiver holding A:05 and an unassigned slot. The
  // binding names line A itself and not the first open line, so setOpenLines() does not move it.
  static void fillSmallDocument(RackManager& manager) {
    auto rack = manager.addNewRack();
    auto receiver = rack->addReceiver(QStringLiteral("RX1"), 2);
    QVERIFY(receiver);
    QVERIFY(receiver->setChannel(0, ChannelId::onFirstLine(5)));
  }
  // Addresses on line A, 0 for an unassigned slot.
  static QList<ChannelId> onLineA(std::initializer_list<int> addresses) {
    QList<ChannelId> channels;
    for (int address : addresses) channels << (address == 0 ? ChannelId() : ChannelId::onFirstLine(address));
    return channels;
  }
  // "A:05,0,B:12": channels as the operator writes them, 0 for an unassigned slot.
  static QList<ChannelId> channelsOf(const QString& text) {
    QList<ChannelId> channels;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
      const int address = item.section(u':', -1).toInt();
      channels << (address == 0 ? ChannelId()
                                : ChannelId(ChannelId::lineOfLabel(item.section(u':', 0, 0)).value_or(-9), address));
    }
    return channels;
  }

  // Owns the folder that path() points into; replacing or destroying it deletes the folder with
  // its files.
  std::unique_ptr<QTemporaryDir> _dir;
  // Grows together with _logLevels, one entry each per log line, so the same index in both belongs
  // to the same line.
  QStringList _logLines;
  QList<VyLogLevel> _logLevels;
  VyLog::LineSink _previousSink;
};

namespace {
// Written by the program before it knew lines: no "line_list", slots of every kind, an unassigned one, a name that
// needs escaping, an empty rack.
const QByteArray kBeforeLines =
    R"([{"name":"Stage \"L\"","receivers":[{"name":"RX1","channelType":4,"address_list":[1,2,0,64]},)"
    R"({"name":"","channelType":1,"address_list":[99]}]},{"name":"RACK2","receivers":[]},)"
    R"({"name":"RACK3","receivers":[{"name":"IEM/2","channelType":2,"address_list":[0,5]}]}])";
// The same address on two lines, labels beyond "Z", unassigned slots.
const QByteArray kWithLines =
    R"([{"name":"R1","receivers":[{"name":"RX1","channelType":2,"address_list":[5,5],"line_list":["A","B"]},)"
    R"({"name":"RX2","channelType":1,"address_list":[0],"line_list":["A"]}]},)"
    R"({"name":"R2","receivers":[{"name":"RX1","channelType":4,"address_list":[12,0,7,64],)"
    R"("line_list":["C","A","AB","B"]}]}])";
}  // namespace

// Assigning _dir removes the folder of the previous test or row. The lists are cleared before the
// sink goes in, so they hold only what is logged from here on. The lambda captures this and must
// not stay installed once the object is gone.
void TstRackManager::init() {
  _dir = std::make_unique<QTemporaryDir>();
  _logLines.clear();
  _logLevels.clear();
  _previousSink = VyLog::setLineSink([this](VyLogLevel level, const QString& line) {
    _logLevels.append(level);
    _logLines.append(line);
  });
}

// QtTest calls this after a failed check too, so the sink that points into this object is taken
// out however the test ends.
void TstRackManager::cleanup() { VyLog::setLineSink(_previousSink); }

// Pins the saved bytes: compact, keys in a fixed order, 0 for an unassigned slot, no line_list
// while only line A is used, and no newline at the end. An empty manager starts with "[]" as its
// last JSON, so the first rack added already counts as a change.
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
  // A successful save adopts both the path and the text it wrote, and with that the document
  // counts as unmodified.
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
  QVERIFY(quad->setChannel(3, ChannelId::onFirstLine(64)));
  rack->addReceiver(QStringLiteral(""), 1);
  source.addNewRack();  // a rack with no receivers
  QVERIFY(source.save(path("doc.json")));

  RackManager loaded;
  QVERIFY(QCoro::waitFor(loaded.load(path("doc.json"))));
  // The two managers hold the same channels in different ways: the source bound its slots to line
  // A, while a file without line_list leaves them on the first open line. Neither writes labels,
  // so the JSON still agrees.
  QCOMPARE(loaded.toJson(), source.toJson());
  QCOMPARE(loaded.racks().size(), 3);
  QCOMPARE(loaded.racks()[1]->name, rack->name);
  // The argument is the line to use for slots on the first open line, here A.
  QCOMPARE(loaded.racks()[1]->receivers()[0]->channels(0), onLineA({0, 0, 0, 64}));
  QCOMPARE(loaded.filePath(), std::optional<QString>(path("doc.json")));
  QVERIFY(!loaded.isJsonModified());

  // The flag follows the content and not the act of editing: assigning the public name field is
  // enough to raise it, and putting the old name back clears it.
  const QString oldName = loaded.racks()[0]->name;
  loaded.racks()[0]->name = QStringLiteral("Renamed");
  QVERIFY(loaded.isJsonModified());
  loaded.racks()[0]->name = oldName;
  QVERIFY(!loaded.isJsonModified());
  QVERIFY(loaded.racks()[0]->receivers()[0]->setChannel(1, ChannelId::onFirstLine(9)));
  QVERIFY(loaded.isJsonModified());
}

// The number of slots comes from channelType and not from the length of address_list. The "x" in
// sixth place does no harm here, while a string at a place that has a slot makes load() fail.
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
  QCOMPARE(receivers[0]->channels(0), onLineA({1, 2, 3, 4}));
  QCOMPARE(receivers[1]->channels(0), onLineA({7, 0}));
  QCOMPARE(receivers[2]->channels(0), onLineA({0}));
  // The list covers every slot in document order and keeps the unassigned ones, so 4 + 2 + 1 slots
  // give seven entries.
  QCOMPARE(manager.getSelectedChannelList(), onLineA({1, 2, 3, 4, 7, 0, 0}));
}

// The rows spell one document in different bytes. The test binds the second slot to 9, unassigns
// it and renames the receiver, so a new row needs a first receiver with at least two slots, the
// second unassigned, and a name other than RX2.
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

// The modified flag has to ignore layout, key order and unknown keys, while lastJson() keeps them.
// It therefore cannot come from comparing lastJson() with toJson(): for the pretty-printed row
// those differ right after the load.
void TstRackManager::handWrittenDocumentIsNotModified() {
  QFETCH(QByteArray, text);
  writeFile(path("doc.json"), text);
  RackManager manager;
  QVERIFY(QCoro::waitFor(manager.load(path("doc.json"))));
  QCOMPARE(manager.lastJson(), QString::fromUtf8(text));  // the text as read is kept
  QVERIFY(!manager.isJsonModified());
  // A real change still counts, and undoing it does too.
  manager.racks()[0]->receivers()[0]->setChannel(1, ChannelId::onFirstLine(9));
  QVERIFY(manager.isJsonModified());
  manager.racks()[0]->receivers()[0]->setChannel(1, ChannelId());
  QVERIFY(!manager.isJsonModified());
  manager.racks()[0]->receivers()[0]->name = QStringLiteral("RX2");
  QVERIFY(manager.isJsonModified());
}

// Putting a sample in place drops the path of the earlier save and takes the sample as the new
// unmodified state. The rack count may reach the provider only once the event loop runs, hence the
// waiting comparison.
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

// The result is as if channels were sorted by line and address, and runs of neighbours of one
// family then cut into receivers. A run of 1 or 2 gets that many slots, 3 or 4 get a 4-channel
// receiver, and longer runs are cut after four: 1 to 5 gives 4[1,2,3,4] 1[5]. Racks follow the
// order of lines, and a line without channels, such as C between B and D, gets none.
void TstRackManager::sampleDocumentGroupsNeighbours_data() {
  QTest::addColumn<QString>("channels");  // [line:]address:family, in any order
  QTest::addColumn<QByteArray>("racks");  // receivers of each rack, racks split by " | "
  QTest::newRow("the simulated rack") << "12:e,1:a,2:a,3:a,4:a,5:b,6:b,9:c"
                                      << QByteArray(R"(4[1,2,3,4] 2[5,6] 1[9] 1[12])");
  QTest::newRow("three share a 4-channel receiver") << "7:a,8:a,9:a" << QByteArray("4[7,8,9,0]");
  QTest::newRow("five: four and one") << "1:a,2:a,3:a,4:a,5:a" << QByteArray("4[1,2,3,4] 1[5]");
  QTest::newRow("a gap or another family starts a receiver") << "1:a,3:a,4:b" << QByteArray("1[1] 1[3] 1[4]");
  QTest::newRow("a rack per line, neighbours never across lines")
      << "B:1:a,B:2:a,3:b,1:a,2:a,D:3:a" << QByteArray("2[1,2] 1[3] | 2[B1,B2] | 1[D3]");
  QTest::newRow("nothing found") << "" << QByteArray();
}

void TstRackManager::sampleDocumentGroupsNeighbours() {
  QFETCH(QString, channels);
  QFETCH(QByteArray, racks);
  QList<SampleChannel> list;
  for (const QString& item : channels.split(u',', Qt::SkipEmptyParts)) {
    const QStringList parts = item.split(u':');
    // Two parts, as in "12:e", mean line A; only three parts name a line. Address and family are
    // counted from the end, so both forms can share the next statement.
    const int line = parts.size() == 3 ? ChannelId::lineOfLabel(parts.first()).value_or(-1) : 0;
    list.append({parts.at(parts.size() - 2).toInt(), parts.last(), line});
  }
  const QList<std::shared_ptr<Rack>> document = sampleRackDocument(list);
  QByteArrayList shownRacks;
  for (const auto& rack : document) {
    // Rack numbers run through the whole document, while receiver numbers start at 1 again in each
    // rack, as n is declared inside the loop.
    QCOMPARE(rack->name, QStringLiteral("RACK") + QString::number(shownRacks.size() + 1));
    QByteArrayList shown;
    int n = 0;
    for (const auto& receiver : rack->receivers()) {
      QCOMPARE(receiver->name, QStringLiteral("RX") + QString::number(++n));
      QByteArrayList addresses;
      // Channels beyond line A get their label in front, so B:1 shows as B1 and A:1 as 1.
      // Unassigned slots show as 0, as in the padded receiver 4[7,8,9,0].
      for (const ChannelId& c : receiver->storedChannels())
        addresses << (c.line > 0 ? ChannelId::lineLabel(c.line).toLatin1() : QByteArray()) +
                         QByteArray::number(c.address);
      shown << QByteArray::number(receiver->channelType()) + '[' + addresses.join(',') + ']';
    }
    // No event loop runs in this test, so the count must already be right when the document is
    // returned.
    QCOMPARE(rack->receiverCountProvider.value(), n);
    shownRacks << shown.join(' ');
  }
  QCOMPARE(shownRacks.join(" | "), racks);
}

// What the file says about lines decides where each slot is looked up; what the document saves says it again.
void TstRackManager::loadPutsSlotsOnTheirLinesAndSavesThemBack_data() {
  // Slots without a label go to the first open line, which is the lowest number and not the first
  // in the list: {2, 1} resolves to B. The rows from before lines still save the file's own bytes,
  // because B is the answer to a lookup and is not stored in the slots.
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QList<int>>("openLines");
  QTest::addColumn<QString>("channels");  // every slot in document order, 0 when unassigned
  QTest::addColumn<QByteArray>("saved");  // empty: the file's own bytes
  const QString beforeLinesOnA = QStringLiteral("A:01,A:02,0,A:64,A:99,0,A:05");
  QTest::newRow("from before lines, line A open") << kBeforeLines << QList<int>{0} << beforeLinesOnA << QByteArray();
  // With no line open the lookup falls back to A.
  QTest::newRow("from before lines, nothing open yet")
      << kBeforeLines << QList<int>{} << beforeLinesOnA << QByteArray();
  QTest::newRow("from before lines, B and C open")
      << kBeforeLines << QList<int>{2, 1} << "B:01,B:02,0,B:64,B:99,0,B:05" << QByteArray();
  const QString withLines = QStringLiteral("A:05,B:05,0,C:12,0,AB:07,B:64");
  // 27 is the line labelled AB. The next row opens A alone and expects the same channels: a named
  // line stays as the file has it, open or not.
  QTest::newRow("with lines, all open") << kWithLines << QList<int>{0, 1, 2, 27} << withLines << QByteArray();
  QTest::newRow("with lines, only A open") << kWithLines << QList<int>{0} << withLines << QByteArray();
  // A short list leaves the rest on the first open line; labels of unassigned slots and past the slots count for
  // nothing; labels are written in capitals.
  const QByteArray loose =
      R"([{"name":"R","receivers":[{"name":"RX1","channelType":4,"address_list":[1,2,3,0],"line_list":["b","a"]},)"
      R"({"name":"RX2","channelType":2,"address_list":[4,0],"line_list":["B","D","C"]}]}])";
  // In RX1, 1 takes "b", 2 takes "a", 3 has no entry and goes to A as the first open line, and the
  // unassigned slot is written as "A". In RX2 the "D" belongs to an unassigned slot and the "C" to
  // no slot, so neither is saved.
  QTest::newRow("short list, lower case, extras")
      << loose << QList<int>{0, 1} << "B:01,A:02,A:03,0,B:04,0"
      << QByteArray(R"([{"name":"R","receivers":[{"name":"RX1","channelType":4,"address_list":[1,2,3,0],)"
                    R"("line_list":["B","A","A","A"]},{"name":"RX2","channelType":2,"address_list":[4,0],)"
                    R"("line_list":["B","A"]}]}])");
  // Only the third slot differs from the row above: with A closed it stands on B, and the file
  // must say so. Writing "A" for it would turn B:03 into A:03 on the next load.
  QTest::newRow("short list, first open line B")
      << loose << QList<int>{1, 2} << "B:01,A:02,B:03,0,B:04,0"
      << QByteArray(R"([{"name":"R","receivers":[{"name":"RX1","channelType":4,"address_list":[1,2,3,0],)"
                    R"("line_list":["B","A","B","A"]},{"name":"RX2","channelType":2,"address_list":[4,0],)"
                    R"("line_list":["B","A"]}]}])");
}

void TstRackManager::loadPutsSlotsOnTheirLinesAndSavesThemBack() {
  QFETCH(QByteArray, file);
  QFETCH(QList<int>, openLines);
  QFETCH(QString, channels);
  QFETCH(QByteArray, saved);
  if (saved.isEmpty()) saved = file;
  writeFile(path("doc.json"), file);
  RackManager manager;
  manager.setOpenLines(openLines);
  QVERIFY2(QCoro::waitFor(manager.load(path("doc.json"))), qPrintable(manager.lastLoadError()));
  QCOMPARE(manager.getSelectedChannelList(), channelsOf(channels));
  // The loose rows will save other bytes than were read, yet loading alone is no change.
  QVERIFY(!manager.isJsonModified());
  QVERIFY(manager.save(path("again.json")));
  QCOMPARE(readFile(path("again.json")), saved);

  // The same bytes or the expected ones are not enough: the saved labels must also lead back to
  // the same channels when read.
  RackManager again;
  again.setOpenLines(openLines);
  QVERIFY(QCoro::waitFor(again.load(path("again.json"))));
  QCOMPARE(again.getSelectedChannelList(), channelsOf(channels));
}

// A document of one line reads as one from before lines; the first slot on another line makes every receiver say
// its lines, and unbinding it makes the file what it was.
void TstRackManager::lineListOnlyOnceALineBeyondAIsBound() {
  writeFile(path("doc.json"), kBeforeLines);
  RackManager manager;
  manager.setOpenLines({0, 1});
  QVERIFY(QCoro::waitFor(manager.load(path("doc.json"))));
  // Saving does not replace the receivers, so edits through this pointer keep reaching the
  // document.
  const std::shared_ptr<Receiver> quad = manager.racks()[0]->receivers()[0];
  QVERIFY(quad->setChannel(2, ChannelId::onFirstLine(9)));
  QVERIFY(manager.save(path("on_a.json")));
  QCOMPARE(readFile(path("on_a.json")), QByteArray(kBeforeLines).replace("[1,2,0,64]", "[1,2,9,64]"));

  // Moving the third slot from A:09 to B:09 touches one receiver, yet IEM/2 in RACK3 gains labels
  // too. Slots on the first open line are written as A, the line they stand for now.
  QVERIFY(quad->setChannel(2, ChannelId(1, 9)));
  QCOMPARE(manager.toJson(),
           QByteArray(R"([{"name":"Stage \"L\"","receivers":[{"name":"RX1","channelType":4,"address_list":[1,2,9,64],)"
                      R"("line_list":["A","A","B","A"]},{"name":"","channelType":1,"address_list":[99],)"
                      R"("line_list":["A"]}]},{"name":"RACK2","receivers":[]},{"name":"RACK3","receivers":[)"
                      R"({"name":"IEM/2","channelType":2,"address_list":[0,5],"line_list":["A","A"]}]}])"));
  // An unassigned slot keeps no line, so after this nothing in the document is beyond A and the
  // labels go away.
  QVERIFY(quad->setChannel(2, ChannelId()));
  QVERIFY(manager.save(path("again.json")));
  QCOMPARE(readFile(path("again.json")), kBeforeLines);
}

// The document has eight slots on C, one on B, one on A and one without a label. There is one note
// for each closed line with bound slots, in line order, worded by the count. An open line without
// slots, such as D (3) in the "A missing" row, gives no note.
void TstRackManager::slotsOnLinesNotOpenKeepTheirChannels_data() {
  QTest::addColumn<QList<int>>("openLines");
  QTest::addColumn<QStringList>("notes");
  QTest::newRow("all open") << QList<int>{0, 1, 2} << QStringList();
  QTest::newRow("C missing") << QList<int>{1, 0}
                             << QStringList{QStringLiteral("Line C is not open: 8 slots keep their channels.")};
  QTest::newRow("B and C missing") << QList<int>{0}
                                   << QStringList{QStringLiteral("Line B is not open: 1 slot keeps its channel."),
                                                  QStringLiteral("Line C is not open: 8 slots keep their channels.")};
  // The slot on the first open line goes to B and is not missing.
  QTest::newRow("A missing") << QList<int>{1, 2, 3}
                             << QStringList{QStringLiteral("Line A is not open: 1 slot keeps its channel.")};
  // The slot without a label is looked up on A here, but it is not counted as missing, so the note
  // for A still says 1 slot.
  QTest::newRow("nothing open") << QList<int>{}
                                << QStringList{QStringLiteral("Line A is not open: 1 slot keeps its channel."),
                                               QStringLiteral("Line B is not open: 1 slot keeps its channel."),
                                               QStringLiteral("Line C is not open: 8 slots keep their channels.")};
}

// A closed line costs the document nothing: channels, modified flag and saved labels are the same
// as with the line open, and only the notes tell. The one slot that depends on the open lines is
// that of RX4, which has no label.
void TstRackManager::slotsOnLinesNotOpenKeepTheirChannels() {
  QFETCH(QList<int>, openLines);
  QFETCH(QStringList, notes);
  const QByteArray file = R"([{"name":"R","receivers":[{"name":"RX1","channelType":4,"address_list":[1,2,3,4],)"
                          R"("line_list":["C","C","C","C"]},)"
                          R"({"name":"RX2","channelType":4,"address_list":[5,6,7,8],"line_list":["C","C","C","C"]},)"
                          R"({"name":"RX3","channelType":2,"address_list":[9,10],"line_list":["B","A"]},)"
                          R"({"name":"RX4","channelType":1,"address_list":[11]}]}])";
  writeFile(path("doc.json"), file);
  RackManager manager;
  manager.setOpenLines(openLines);
  QVERIFY(QCoro::waitFor(manager.load(path("doc.json"))));
  QCOMPARE(manager.missingLineNotes(), notes);

  const QString firstOpen = ChannelId::lineLabel(manager.firstOpenLine());
  QCOMPARE(manager.getSelectedChannelList(),
           channelsOf(QStringLiteral("C:01,C:02,C:03,C:04,C:05,C:06,C:07,C:08,B:09,A:10,") + firstOpen +
                      QStringLiteral(":11")));
  QVERIFY(!manager.isJsonModified());
  // Lines opening or closing later change nothing in the document.
  manager.setOpenLines({0, 1, 2});
  // The notes follow the lines open now and are not kept from the load, so opening A, B and C
  // empties them.
  QVERIFY(manager.missingLineNotes().isEmpty());
  manager.setOpenLines(openLines);
  // The document names B and C, so RX4 is written with a label as well, the line its slot resolves
  // to: "B" in the row with A closed. From then on a load of that file binds the slot to this
  // line.
  QVERIFY(manager.save(path("again.json")));
  QCOMPARE(readFile(path("again.json")),
           QByteArray(file).replace(R"("address_list":[11]})",
                                    R"("address_list":[11],"line_list":[")" + firstOpen.toLatin1() + "\"]}"));
}

// Words such as "<fifo>" are not content but tell the test to make a pipe, link, folder or
// oversized file. The other rows with content break one rule each, so a check that goes missing in
// the loader shows up as a failing row.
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
  // Made of kMaxDocumentBytes spaces between "[" and "]", two bytes above the limit. It is valid
  // JSON for an empty document, so only the size can be the reason to refuse it.
  QTest::newRow("valid but over the size limit") << QByteArray("<huge>");
  QTest::newRow("not JSON") << QByteArray("[{\"name\":");
  // The length is passed because the text starts with a zero byte. Without it the array would come
  // out empty, which the test takes as no file at all.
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
  // A short or empty address_list is allowed, as missing addresses mean unassigned slots, so this
  // row and the next three fail on channelType alone.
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
  // In this row and the next three one count or name length is 65, one past the limit of 64, and
  // the others stay within it.
  QTest::newRow("65 racks") << document(65, 1, 1);
  QTest::newRow("65 receivers in a rack") << document(1, 65, 1);
  QTest::newRow("rack name of 65 characters") << document(1, 1, 1, 65, 8);
  QTest::newRow("receiver name of 65 characters") << document(1, 1, 1, 8, 65);
  QTest::newRow("line_list is a string") << receiverWith(
      R"("name":"A","channelType":2,"address_list":[1,2],"line_list":"AB")");
  QTest::newRow("line_list is null") << receiverWith(
      R"("name":"A","channelType":2,"address_list":[1,2],"line_list":null)");
  QTest::newRow("line_list entry is a number")
      << receiverWith(R"("name":"A","channelType":2,"address_list":[1,2],"line_list":["A",1])");
  QTest::newRow("line_list entry is empty")
      << receiverWith(R"("name":"A","channelType":2,"address_list":[1,2],"line_list":["A",""])");
  QTest::newRow("line_list entry of three letters")
      << receiverWith(R"("name":"A","channelType":1,"address_list":[1],"line_list":["ABC"])");
  QTest::newRow("line_list entry with a digit")
      << receiverWith(R"("name":"A","channelType":1,"address_list":[1],"line_list":["B2"])");
  QTest::newRow("line_list entry with a space")
      << receiverWith(R"("name":"A","channelType":1,"address_list":[1],"line_list":[" B"])");
  // The two bytes are one UTF-8 letter outside A to Z. They need an ordinary string literal, as a
  // raw one would keep the backslashes as text.
  QTest::newRow("line_list entry not ASCII")
      << receiverWith("\"name\":\"A\",\"channelType\":1,\"address_list\":[1],\"line_list\":[\"\xc3\x84\"]");
  // A label for an unassigned slot has no effect, but it is still checked to be a label.
  QTest::newRow("line_list entry of a slot with no address")
      << receiverWith(R"("name":"A","channelType":2,"address_list":[1],"line_list":["A",{}])");
  // "B" and "b" are the same line, so address 7 clashes between the two racks.
  QTest::newRow("channel twice on line B") << QByteArray(
      R"([{"name":"R1","receivers":[{"name":"A","channelType":1,"address_list":[7],"line_list":["B"]}]},)"
      R"({"name":"R2","receivers":[{"name":"B","channelType":2,"address_list":[0,7],"line_list":["A","b"]}]}])");
  // The second slot has no label and falls on the first open line. The test opens no lines, so
  // that is A, where the first slot already holds 7.
  QTest::newRow("slot on the first open line and the same address on A")
      << receiverWith(R"("name":"A","channelType":2,"address_list":[7,7],"line_list":["A"])");
  QTest::newRow("address in two slots of a receiver")
      << receiverWith(R"("name":"A","channelType":2,"address_list":[7,7])");
  QTest::newRow("address in two racks") << QByteArray(
      R"([{"name":"R1","receivers":[{"name":"A","channelType":1,"address_list":[7]}]},)"
      R"({"name":"R2","receivers":[{"name":"B","channelType":2,"address_list":[0,7]}]}])");
  // A fault in a later rack must not leave the earlier racks half-applied.
  QTest::newRow("second rack bad") << QByteArray(R"([{"name":"OK","receivers":[]},{"name":"R","receivers":[1]}])");
}

// The manager starts with a saved document and an edit made since, so a failed load that touched
// the racks, the path, the last JSON or the modified flag would be seen.
void TstRackManager::loadFailureLeavesDocumentUnchanged() {
  QFETCH(QByteArray, content);
  RackManager manager;
  fillSmallDocument(manager);
  QVERIFY(manager.save(path("current.json")));
  manager.racks()[0]->name = QStringLiteral("edited since save");
  const QByteArray documentBefore = manager.toJson();
  // Keeping the shared pointers lets the comparison after the load tell the same racks from equal
  // copies.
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
  // Anything logged by the save above is dropped, so the single line expected at the end must come
  // from the failed load.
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
  // A successful load announces its counts later, from the event loop, so the loop has to run here
  // before a count of 0 means anything.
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
  // Both places are named, rack then receiver, as the two slots may be far apart in the document.
  QTest::newRow("address twice")
      << QByteArray(R"([{"name":"R1","receivers":[{"name":"A","channelType":1,"address_list":[7]}]},)"
                    R"({"name":"R2","receivers":[{"name":"B","channelType":2,"address_list":[0,7]}]}])")
      << "address 07 is bound twice (R1 A, R2 B)";
  // The same clash on line B puts the label before the address, B:07, where the row without labels
  // says plain 07.
  QTest::newRow("channel twice on line B")
      << QByteArray(R"([{"name":"R1","receivers":[{"name":"A","channelType":1,"address_list":[7],"line_list":["B"]}]},)"
                    R"({"name":"R2","receivers":[{"name":"B","channelType":2,"address_list":[0,7],)"
                    R"("line_list":["A","B"]}]}])")
      << "address B:07 is bound twice (R1 A, R2 B)";
  // Entries are counted from 0, so entry 1 is the second one, "-".
  QTest::newRow("line label") << QByteArray(
                                     R"([{"name":"R","receivers":[{"name":"A","channelType":2,"address_list":[1,2],)"
                                     R"("line_list":["A","-"]}]}])")
                              << "receiver \"line_list\" entry 1 is not a line label";
}

// The reason is compared word for word, so a new wording in the loader has to be made here too.
// Nothing of the refused document may stay behind, not even the racks within the limit.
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
  // The text must also stay within the size limit on files, so raising the number of racks,
  // receivers or characters can make this load fail on its size.
  RackManager manager;
  writeFile(path("largest.json"), document(RackManager::kMaxRacks, Rack::kMaxReceivers, 4, Receiver::kMaxNameLength,
                                           Receiver::kMaxNameLength));
  QVERIFY2(QCoro::waitFor(manager.load(path("largest.json"))), qPrintable(manager.lastLoadError()));
  // The document is built from the constants but checked against 64, so changing a limit fails
  // here until the numbers are changed as well.
  QCOMPARE(manager.racks().size(), 64);
  QCOMPARE(manager.racks().last()->receivers().size(), 64);
  QCOMPARE(manager.racks().last()->receivers().last()->name.size(), 64);
  const QList<ChannelId> bound = manager.getSelectedChannelList();
  QCOMPARE(bound.size(), 64 * 64 * 4);
  QCOMPARE(int(std::count_if(bound.cbegin(), bound.cend(), [](ChannelId c) { return !c.isNone(); })), 99);

  // At a limit the adding methods return null and change nothing, so callers have to check the
  // result.
  QVERIFY(!manager.addNewRack());
  QCOMPARE(manager.racks().size(), 64);
  QVERIFY(!manager.racks().first()->addReceiver(QStringLiteral("RX65"), 1));
  QCOMPARE(manager.racks().first()->receivers().size(), 64);
  QVERIFY(manager.save(path("again.json")));
  RackManager again;
  QVERIFY(QCoro::waitFor(again.load(path("again.json"))));
}

// The racks are replaced by the time load() is done, but the counts are announced only later. Code
// that waited for load() can thus attach watchers to the new racks first, as this test does for
// the receiver count, and miss nothing.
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
  // Watching began after the load and still gets the 2, for RX1 and RX2, so receiver counts are
  // announced late as well.
  QCOMPARE(receiverCounts, (QList<int>{2}));
  QCOMPARE(manager.racks()[1]->receiverCountProvider.value(), 0);
}

// The number is the rack count plus one at that moment. With RACK1 deleted one rack is left, so
// the next is RACK2 again, and a name cannot serve as a key. Unlike a load, adding and deleting
// tell the watchers at once.
void TstRackManager::namesNewRacksByCount() {
  RackManager manager;
  QList<int> counts;
  manager.rackCountProvider.watch(this, [&](int n) { counts.append(n); });
  auto first = manager.addNewRack();
  auto second = manager.addNewRack();
  QCOMPARE(first->name, QStringLiteral("RACK1"));
  QCOMPARE(second->name, QStringLiteral("RACK2"));
  // This rack has no bound slots, so there is no channel to call the empty callback for.
  manager.deleteRack(first, {});
  QCOMPARE(manager.addNewRack()->name, QStringLiteral("RACK2"));  // the number is not unique
  QCOMPARE(counts, (QList<int>{1, 2, 1, 2}));
  QCOMPARE(manager.racks()[0], second);
}

// Deleting a rack has to hand back each bound channel once, in document order. Of the seven slots
// in the doomed rack three are bound; the four others must not reach the callback, and neither
// must A:40 from the rack that stays.
void TstRackManager::deleteRackDisposesExactlyTheBoundAddresses() {
  RackManager manager;
  manager.setOpenLines({2, 1});  // B is the first open line
  auto keep = manager.addNewRack();
  QVERIFY(keep->addReceiver(QStringLiteral("RX1"), 1)->setChannel(0, ChannelId::onFirstLine(40)));
  auto doomed = manager.addNewRack();
  auto quad = doomed->addReceiver(QStringLiteral("RX1"), 4);
  QVERIFY(quad->setChannel(0, ChannelId::onFirstLine(3)));
  QVERIFY(quad->setChannel(2, ChannelId(Receiver::kFirstOpenLine, 7)));  // as a file from before lines binds it
  doomed->addReceiver(QStringLiteral("RX2"), 1);  // unassigned
  QVERIFY(doomed->addReceiver(QStringLiteral("RX3"), 2)->setChannel(1, ChannelId(2, 12)));

  // The holders are released on real lines: a slot on the first open line goes out as B's.
  QList<ChannelId> disposed;
  manager.deleteRack(manager.racks()[1], [&](ChannelId channel) { disposed.append(channel); });
  QCOMPARE(disposed, channelsOf(QStringLiteral("A:03,B:07,C:12")));
  QCOMPARE(manager.racks(), (QList<std::shared_ptr<Rack>>{keep}));
  QCOMPARE(manager.rackCountProvider.value(), 1);
  // The rack is emptied as well as taken out of the list, since others may still hold it by
  // shared_ptr.
  QVERIFY(doomed->receivers().isEmpty());
  QCOMPARE(quad->storedChannels(), onLineA({0, 0, 0, 0}));  // a view still holding it sees no binding
  QCOMPARE(manager.getSelectedChannelList(), onLineA({40}));

  // A receiver released on its own, as the receiver tile's "Delete" does.
  disposed.clear();
  auto single = keep->receivers()[0];
  // Unbinding comes before removal: removeReceiver() takes no callback, so it could not hand the
  // channels back. The second argument is the line given out for slots on the first open line.
  single->cancelAllChannel([&](ChannelId channel) { disposed.append(channel); }, manager.firstOpenLine());
  QVERIFY(keep->removeReceiver(single));
  QCOMPARE(disposed, onLineA({40}));
  QVERIFY(keep->receivers().isEmpty());
  QVERIFY(!keep->removeReceiver(single));
}

void TstRackManager::setChannelRejectsMissingSlotsAndBadAddresses_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("line");
  QTest::addColumn<int>("address");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("last slot") << 1 << 0 << 64 << true;
  QTest::newRow("unassign") << 0 << 0 << 0 << true;
  QTest::newRow("highest address") << 0 << 0 << 99 << true;
  QTest::newRow("another line") << 0 << 3 << 5 << true;
  QTest::newRow("the first open line") << 0 << int(Receiver::kFirstOpenLine) << 5 << true;
  QTest::newRow("index past the slots") << 2 << 0 << 5 << false;
  QTest::newRow("negative index") << -1 << 0 << 5 << false;
  QTest::newRow("address 100") << 0 << 0 << 100 << false;
  QTest::newRow("negative address") << 0 << 0 << -1 << false;
  QTest::newRow("line below the marker") << 0 << -2 << 5 << false;
}

// The receiver starts as A:08 and B:09. An accepted call may change only the slot it names, and a
// refused one must leave both as they were.
void TstRackManager::setChannelRejectsMissingSlotsAndBadAddresses() {
  QFETCH(int, index);
  QFETCH(int, line);
  QFETCH(int, address);
  QFETCH(bool, accepted);
  Rack rack(QStringLiteral("R"));
  // 3 is not a receiver size: null comes back and nothing is added to the rack.
  QVERIFY(!rack.addReceiver(QStringLiteral("bad"), 3));
  QVERIFY(rack.receivers().isEmpty());
  auto receiver = rack.addReceiver(QStringLiteral("RX1"), 2);
  QVERIFY(receiver->setChannel(0, ChannelId::onFirstLine(8)));
  QVERIFY(receiver->setChannel(1, ChannelId(1, 9)));
  QCOMPARE(receiver->setChannel(index, ChannelId(line, address)), accepted);
  QList<ChannelId> expected{ChannelId(0, 8), ChannelId(1, 9)};
  // An unassigned slot keeps no line.
  if (accepted) expected[index] = address == 0 ? ChannelId() : ChannelId(line, address);
  // storedChannels() gives the marker as it was stored, without turning it into a line, so one
  // comparison serves that row too.
  QCOMPARE(receiver->storedChannels(), expected);
}

// Saving has to be all or nothing: a write that fails leaves the old bytes, creates no new file
// and keeps path, last JSON and modified flag, so the same manager can try again.
void TstRackManager::interruptedSaveLeavesTheOldFile() {
  RackManager manager;
  fillSmallDocument(manager);
  const QString file = path("rackConf.json");
  QVERIFY(manager.save(file));
  const QByteArray old = readFile(file);
  const QString oldJson = manager.lastJson();

  // Grow the document well past the size limit set below.
  auto rack = manager.addNewRack();
  // Calls past 64 receivers return null and add nothing. The 64 that fit take over 50 bytes each,
  // so the text is beyond 3200 bytes, against the limit of 512.
  for (int i = 0; i < 100; ++i) rack->addReceiver(QStringLiteral("RX%1").arg(i), 4);
  const QString other = path("other.json");

  // A file-size limit makes the write run out of room part-way, as a full disk or a crash would cut it short.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without special rights. With SIGXFSZ
  // ignored, a write past it fails with an error instead of ending the process.
  small.rlim_cur = 512;
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
  QString error;
  // Both results are kept and checked only after the limit is back. It holds for the whole
  // process, and a failed check at this point would return and leave it in force for the tests
  // that follow.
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

// save() does not create missing folders, so it fails here. Nothing was saved before, hence there
// is no path and the last JSON is still the starting "[]": a path is adopted only when the write
// has worked.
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

// Gives the tests a QCoreApplication, whose event loop the waits need, without asking for a
// display.
QTEST_GUILESS_MAIN(TstRackManager)
#include "tst_rack_manager.moc"
