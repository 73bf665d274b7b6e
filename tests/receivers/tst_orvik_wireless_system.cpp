// The scan against the simulated rack, over real pseudo-terminals, the serial transport and the link.

#include "../first_line.h"
#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "sim_rack_server.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
OrvikWirelessSystem& ws() { return OrvikWirelessSystem::instance(); }

std::unique_ptr<SimRackServer> startRack(const QString& rackLine, const QList<int>& silent = {}) {
  auto server = std::make_unique<SimRackServer>();
  SimRackConfig config;
  config.rack = *parseSimRack(rackLine);
  config.silentAddresses = silent;
  server->setConfig(config);
  if (!server->start()) qFatal("rack did not start: %s", qPrintable(server->errorString()));
  return server;
}

// The system's port list, as the enumeration would report it (the scan tries it last first).
void reportPorts(const QStringList& ports) {
  OrvikConnectSerial::setPortLister([ports] { return ports; });
}

// Everything the wireless system reports while a test runs.
class Recorder : public QObject {
 public:
  QList<int> found;
  QList<int> foundByLookup;  // announced channels that a lookup finds at once, while the scan still runs
  QList<ChannelId> ids;      // the announced channels by line and address, in the order announced
  QList<OrvikScanStatus> progress;
  QList<OrvikError> errors;

  Recorder() {
    connect(&ws(), &OrvikWirelessSystem::channelFound, this, [this](OrvikChannel* ch) {
      found << ch->intAddress();
      ids << ch->id();
      if (ws().getChannel(ch->id()).data() == ch) foundByLookup << ch->intAddress();
    });
    connect(&ws(), &OrvikWirelessSystem::scanProgress, this, [this](const OrvikScanStatus& s) { progress << s; });
    connect(&ws(), &OrvikWirelessSystem::errorReceived, this, [this](const OrvikError& e) { errors << e; });
  }
  int finalEvents() const {
    int n = 0;
    for (const OrvikScanStatus& s : progress) n += s.portName.isEmpty() ? 1 : 0;
    return n;
  }
  // Progress values of one port, in order.
  QList<double> values(const QString& port) const {
    QList<double> out;
    for (const OrvikScanStatus& s : progress)
      if (s.portName == port) out << s.progress;
    return out;
  }
};

QList<double> expectedProgress(int portIndex, int upTo = 64) {
  QList<double> out;
  for (int n = 1; n <= upTo; ++n) out << (portIndex * 64 + n) / 64.0;
  return out;
}

// A serial link whose receiver at one address hears its model read but never the identity reads.
class IdentityDeafLink : public OrvikConnectSerial {
 public:
  IdentityDeafLink(const QString& address, QObject* parent) : OrvikConnectSerial(parent), _address(address) {}
  int swallowed = 0;

 protected:
  QCoro::Task<bool> innerSend(OrvikCommand& record) override {
    const QString& frame = record.command;
    if (frame.size() > 4 && frame.startsWith(u'%' + _address) && QStringLiteral("BDE").contains(frame.at(3))) {
      ++swallowed;
      co_return true;  // "written", never answered
    }
    co_return co_await OrvikConnectSerial::innerSend(record);
  }

 private:
  QString _address;
};
}  // namespace

class TstOrvikWirelessSystem : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup();

  void receiversOnTheSecondPortTried();
  void keptLinkRemoteControlErrorsAndClear();
  void stopDuringAnAddress();
  void startRightAfterAStopWaitsForTheStoppedScan();
  void modelReadButIdentitySilent();
  void unplugDuringAScanIsOneError();
  void everyPortThatAnswersIsALine_data();
  void everyPortThatAnswersIsALine();
  void aPulledLineLeavesTheOthers();
};

void TstOrvikWirelessSystem::cleanup() {
  ws().stopScanChannel();
  ws().dispose();
  ws().setMaxLines(1);
  OrvikWirelessSystem::setLinkFactory({});
  OrvikConnectSerial::setPortLister({});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstOrvikWirelessSystem::receiversOnTheSecondPortTried() {
  auto empty = startRack(QStringLiteral("01:synq8"), {1});  // nothing answers, not even the broadcast
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath(), empty->portPath()});
  Recorder rec;

  QCoro::Task<> scan = ws().startScanChannel();
  QVERIFY(ws().isScanning());
  QCoro::Task<> second = ws().startScanChannel();
  QVERIFY(second.isReady());  // only logs
  QCoro::waitFor(std::move(scan));

  QVERIFY(!ws().isScanning());
  QCOMPARE(rec.found, (QList<int>{3, 17}));
  QCOMPARE(rec.foundByLookup, (QList<int>{3, 17}));
  QCOMPARE(ws().getFoundChannelIds(), onA({3, 17}));
  QCOMPARE(ws().getFoundChannelCount(), 2);
  QVERIFY(ws().connection());
  QCOMPARE(ws().connection()->getName().value_or(QString()), rack->portPath());
  // One line is kept, labelled A; its channels are known by line and address.
  const QList<OrvikLine*> lines = ws().lines();
  QCOMPARE(lines.size(), 1);
  QCOMPARE(lines[0]->label(), QStringLiteral("A"));
  QCOMPARE(lines[0]->portName(), rack->portPath());
  QCOMPARE(ws().getChannel(ChannelId(0, 17)).data(), ws().getChannel(17).data());
  QVERIFY(ws().getChannel(ChannelId(0, 17)));
  QVERIFY(!ws().getChannel(ChannelId(1, 17)));

  // The first port never got past the broadcast: no progress for it; the second runs from 1 + 1/64 to 2.
  QVERIFY(rec.values(empty->portPath()).isEmpty());
  QCOMPARE(rec.values(rack->portPath()), expectedProgress(1));
  QCOMPARE(rec.finalEvents(), 1);
  QCOMPARE(rec.progress.last().portName, QString());
  QCOMPARE(rec.progress.last().progress, 1.0);

  // Identity, tuning and group count as the rack holds them.
  const QPointer<OrvikChannel> ch3 = ws().getChannel(3), ch17 = ws().getChannel(17);
  QVERIFY(ch3 && ch17);
  QCOMPARE(ch3->model, OrvikModel::synq8);
  QCOMPARE(ch17->model, OrvikModel::synq7);
  const SimChannelState state = *rack->channelState(17);
  QCOMPARE(ch17->frequency, state.settings.steps * 25 / 1000.0);
  QCOMPARE(ch17->group, state.settings.group);
  QCOMPARE(ch17->channel, state.settings.channel);
  QCOMPARE(ch17->maxGroup, state.family().groupCount);
  QCOMPARE(ch17->firmwareVersion, QString::fromLatin1(state.family().firmware).insert(1, u'.'));
  QVERIFY(!ws().getChannel(4));
}

void TstOrvikWirelessSystem::keptLinkRemoteControlErrorsAndClear() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath()});
  Recorder rec;
  QCoro::waitFor(ws().startScanChannel());
  QVERIFY(rack->channelState(3)->remoteControl);
  QCOMPARE(rec.values(rack->portPath()), expectedProgress(0));

  QCoro::waitFor(ws().setAllRemoteControl(false));
  QVERIFY(!rack->channelState(3)->remoteControl);
  QVERIFY(!rack->channelState(17)->remoteControl);
  QCoro::waitFor(ws().setAllRemoteControl(true));
  QVERIFY(rack->channelState(17)->remoteControl);

  // With a kept link, a port failure names the port.
  rack->unplug();
  QTRY_COMPARE(rec.errors.size(), 1);
  QCOMPARE(rec.errors[0].code, 1);
  QCOMPARE(rec.errors[0].message, rack->portPath());

  const QPointer<OrvikChannel> held = ws().getChannel(3);
  QVERIFY(held);
  QVERIFY(ws().clearScanResult());
  QVERIFY(!held);
  QVERIFY(!ws().connection());
  for (int n = 1; n <= 64; ++n) QVERIFY(!ws().getChannel(n));
  QVERIFY(ws().getFoundChannelIds().isEmpty());
  QVERIFY(!ws().clearScanResult());
  QCoro::waitFor(ws().setAllRemoteControl(false));  // no link: only logs
}

void TstOrvikWirelessSystem::stopDuringAnAddress() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath()});
  Recorder rec;
  // Address 20 has no receiver, so its model read waits out its 80 ms; stop in the middle of it.
  connect(&ws(), &OrvikWirelessSystem::scanProgress, &rec, [](const OrvikScanStatus& s) {
    if (s.progress == 19 / 64.0) QTimer::singleShot(30, &ws(), [] { ws().stopScanChannel(); });
  });
  QCoro::waitFor(ws().startScanChannel());

  QVERIFY(!ws().isScanning());
  QCOMPARE(rec.values(rack->portPath()), expectedProgress(0, 19));
  QCOMPARE(rec.finalEvents(), 0);
  QCOMPARE(ws().getFoundChannelIds(), onA({3, 17}));
  QVERIFY(ws().getChannel(17));  // found before the stop: kept with its link
  QVERIFY(ws().connection());
}

void TstOrvikWirelessSystem::startRightAfterAStopWaitsForTheStoppedScan() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath()});
  Recorder rec;
  bool firstEnded = false;
  auto first = [](bool& ended) -> QCoro::Task<> {
    co_await ws().startScanChannel();
    ended = true;
  };
  QCoro::Task<> firstTask = first(firstEnded);
  QTRY_VERIFY(rec.found.contains(3));

  ws().stopScanChannel();
  const int before = int(rec.progress.size());
  QCoro::Task<> second = ws().startScanChannel();  // the first is still in its transaction
  QVERIFY(ws().isScanning());
  QCoro::waitFor(std::move(second));
  QVERIFY(firstEnded);

  // Once the second started, one clean run: every address once, channels once, one final event.
  const QList<OrvikScanStatus> after = rec.progress.mid(before);
  QList<double> values;
  for (const OrvikScanStatus& s : after)
    if (!s.portName.isEmpty()) values << s.progress;
  QCOMPARE(values, expectedProgress(0));
  QCOMPARE(rec.finalEvents(), 1);
  QCOMPARE(rec.found, (QList<int>{3, 3, 17}));
  QCOMPARE(ws().getFoundChannelIds(), onA({3, 17}));
}

void TstOrvikWirelessSystem::modelReadButIdentitySilent() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath()});
  QPointer<IdentityDeafLink> link;
  OrvikWirelessSystem::setLinkFactory([&link](QObject* parent) {
    link = new IdentityDeafLink(QStringLiteral("17"), parent);
    return link.data();
  });
  Recorder rec;
  QCoro::waitFor(ws().startScanChannel());

  QCOMPARE(rec.found, QList<int>{3});
  QCOMPARE(ws().getFoundChannelIds(), onA({3}));
  QVERIFY(link);
  QCOMPARE(link->swallowed, 15);  // five passes of the three identity reads
  QCOMPARE(ws().connection(), link.data());
  QCOMPARE(rec.finalEvents(), 1);
}

void TstOrvikWirelessSystem::unplugDuringAScanIsOneError() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath()});
  Recorder rec;
  connect(&ws(), &OrvikWirelessSystem::channelFound, &rec, [&rack](OrvikChannel* ch) {
    if (ch->intAddress() == 3) rack->unplug();
  });
  // As the scanner view does: a link error stops the scan. Whether the scan still runs when the error comes
  // depends on how soon the reader sees the hang-up: once writes fail, the remaining addresses go fast.
  int heard = 0;
  ws().setErrorListener(&rec, [&heard](const OrvikError&) {
    ++heard;
    ws().stopScanChannel();
  });
  QCoro::waitFor(ws().startScanChannel());
  QTRY_COMPARE(heard, 1);
  QTest::qWait(100);  // nothing more may follow

  QCOMPARE(rec.errors.size(), 1);
  QCOMPARE(rec.errors[0].code, 1);
  QCOMPARE(rec.errors[0].message, rack->portPath());  // the port, also while the scan still runs
  QCOMPARE(heard, 1);
  QCOMPARE(rec.found, QList<int>{3});
}

namespace {
// Racks on their own ports: rack k holds addresses k + 2 and k + 40.
std::vector<std::unique_ptr<SimRackServer>> startRacks(int count) {
  std::vector<std::unique_ptr<SimRackServer>> racks;
  for (int k = 0; k < count; ++k)
    racks.push_back(startRack(QStringLiteral("%1:synq8,%2:synq7").arg(k + 2, 2, 10, QChar(u'0')).arg(k + 40)));
  return racks;
}

// Reports ports so that the scan tries them in this order.
void reportPortsInTurn(const QStringList& order) { reportPorts(QStringList(order.rbegin(), order.rend())); }

QList<int> severalLinesAddresses() { return {2, 3, 4, 5, 6, 7, 8, 40, 41, 42, 43}; }
}  // namespace

void TstOrvikWirelessSystem::everyPortThatAnswersIsALine_data() {
  QTest::addColumn<int>("racks");
  QTest::addColumn<int>("maxLines");
  QTest::newRow("two racks") << 2 << 4;
  QTest::newRow("four racks") << 4 << 4;
  QTest::newRow("four racks, two lines allowed") << 4 << 2;
}

// Every port is tried at the same time; each where receivers answer becomes a line, labelled in the order of the
// port list (not in the order of the answers), up to the most lines allowed.
void TstOrvikWirelessSystem::everyPortThatAnswersIsALine() {
  QFETCH(int, racks);
  QFETCH(int, maxLines);
  const auto rack = startRacks(racks);
  auto dead = startRack(QStringLiteral("01:synq8"), {1});  // nothing answers, not even the broadcast
  QStringList order;
  for (int k = 0; k < racks; ++k) {
    if (k == 1) order << dead->portPath();  // a port of no use between two racks takes no label
    order << rack[k]->portPath();
  }
  reportPortsInTurn(order);
  ws().setMaxLines(maxLines);
  Recorder rec;
  QCoro::waitFor(ws().startScanAddresses(severalLinesAddresses()));

  const int kept = qMin(racks, maxLines);
  const QList<OrvikLine*> lines = ws().lines();
  QCOMPARE(lines.size(), kept);
  QCOMPARE(ws().getFoundChannelCount(), 2 * kept);
  QCOMPARE(rec.ids.size(), 2 * kept);
  QCOMPARE(rec.foundByLookup.size(), 2 * kept);
  QCOMPARE(rec.finalEvents(), 1);
  for (int k = 0; k < racks; ++k) {
    QCOMPARE(rack[k]->countFrames("#00A1"), 1);
    if (k >= kept) {
      // Answered, but over the limit: back to its own panel, and nothing of it is kept.
      QTRY_COMPARE(rack[k]->countFrames("#00A0"), 1);
      QVERIFY(!ws().getChannel(ChannelId(k, k + 2)));
      continue;
    }
    QCOMPARE(rack[k]->countFrames("#00A0"), 0);
    QCOMPARE(lines[k]->index(), k);
    QCOMPARE(lines[k]->label(), ChannelId::lineLabel(k));
    QCOMPARE(lines[k]->portName(), rack[k]->portPath());
    QCOMPARE(ws().line(k), lines[k]);
    for (const int address : {k + 2, k + 40}) {
      const QPointer<OrvikChannel> ch = ws().getChannel(ChannelId(k, address));
      QVERIFY2(ch, qPrintable(ChannelId(k, address).text(true)));
      QCOMPARE(ch->id(), ChannelId(k, address));
      QCOMPARE(ch->connectionRef.data(), lines[k]->link());
      QVERIFY(rack[k]->channelState(address)->remoteControl);
    }
    QVERIFY(!ws().getChannel(ChannelId(k, k + 3)));  // the next rack's address is not on this line
  }
  QCOMPARE(dead->countFrames("#00A1"), 1);
  QCOMPARE(dead->countFrames("#00A0"), 0);
  QVERIFY(ws().scanOpenErrors().isEmpty());
  // The lines were read side by side: every other line's first channel came before the first line's last one.
  for (int k = 1; k < kept; ++k)
    QVERIFY2(rec.ids.indexOf(ChannelId(k, k + 2)) < rec.ids.indexOf(ChannelId(0, 40)),
             qPrintable(ChannelId(k, k + 2).text(true)));
  // The progress is one figure for all lines, rising to the end.
  QList<double> values;
  for (const OrvikScanStatus& status : rec.progress) values << status.progress;
  QVERIFY(std::is_sorted(values.begin(), values.end()));

  // Remote control off and on reaches every line.
  QCoro::waitFor(ws().setAllRemoteControl(false));
  for (int k = 0; k < kept; ++k) {
    QCOMPARE(rack[k]->countFrames("#00A0"), 1);
    QVERIFY(!rack[k]->channelState(k + 2)->remoteControl);
  }

  // A rescan with the ports listed the other way round: the labels follow the list.
  std::reverse(order.begin(), order.end());
  reportPortsInTurn(order);
  QCoro::waitFor(ws().startScanAddresses(severalLinesAddresses()));
  QCOMPARE(ws().lines().size(), kept);
  QCOMPARE(ws().line(0)->portName(), rack[racks - 1]->portPath());
  QVERIFY(ws().getChannel(ChannelId(0, racks + 1)));
}

// A port that fails names its line; clearing that line leaves the others working.
void TstOrvikWirelessSystem::aPulledLineLeavesTheOthers() {
  const auto rack = startRacks(2);
  reportPortsInTurn({rack[0]->portPath(), rack[1]->portPath()});
  ws().setMaxLines(2);
  Recorder rec;
  QCoro::waitFor(ws().startScanAddresses({2, 3}));
  QCOMPARE(ws().lines().size(), 2);

  rack[1]->unplug();
  QTRY_COMPARE(rec.errors.size(), 1);
  QCOMPARE(rec.errors[0].line, 1);
  QCOMPARE(rec.errors[0].message, rack[1]->portPath());
  const QPointer<OrvikChannel> onB = ws().getChannel(ChannelId(1, 3));
  QVERIFY(onB);
  QVERIFY(ws().clearLine(1));
  QVERIFY(!onB);
  QVERIFY(!ws().clearLine(1));
  QCOMPARE(ws().lines().size(), 1);
  QCOMPARE(ws().lines()[0]->label(), QStringLiteral("A"));

  const QPointer<OrvikChannel> onA = ws().getChannel(ChannelId(0, 2));
  QVERIFY(onA);
  const int before = rack[0]->countFrames("%02A");
  QVERIFY(QCoro::waitFor(onA->readModel()));
  QCOMPARE(rack[0]->countFrames("%02A"), before + 1);
  QCOMPARE(rec.errors.size(), 1);
}

QTEST_GUILESS_MAIN(TstOrvikWirelessSystem)
#include "tst_orvik_wireless_system.moc"
