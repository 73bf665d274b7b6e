// rfdesk-cli watch against the simulated rack: alerts as they are raised and cleared, one JSON object a line.

#include "../cli_process.h"
#include "sim_rack_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {
std::unique_ptr<SimRackServer> startRack(QList<SimChannelSetup> rack) {
  auto server = std::make_unique<SimRackServer>();
  SimRackConfig config;
  config.rack = std::move(rack);
  server->setConfig(config);
  if (!server->start()) qFatal("rack did not start: %s", qPrintable(server->errorString()));
  return server;
}

// "raised rfLost 05" per JSON line; a line that is not a JSON object gives "bad: <line>".
QStringList events(const QString& out) {
  QStringList list;
  for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
    if (!doc.isObject()) {
      list << QStringLiteral("bad: ") + line;
      continue;
    }
    const QJsonObject o = doc.object();
    list << QStringLiteral("%1 %2 %3")
                .arg(o.value("event").toString(), o.value("kind").toString(), o.value("address").toString());
  }
  return list;
}
}  // namespace

class TstCliWatch : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void printsAlertsAsTheyAreRaisedAndCleared();
  void stopsOnSigtermAndNamesMissingAddresses();
};

void TstCliWatch::printsAlertsAsTheyAreRaisedAndCleared() {
  QList<SimChannelSetup> rack = *parseSimRack(QStringLiteral("01:synq8,05:synq7"));
  rack[0].clipping = true;  // 01 clips from the start
  rack[0].name = QStringLiteral("VOX 1");
  auto server = startRack(rack);
  // 05's transmitter is switched off a while after the watch begins, and on again two seconds later.
  const CliRun run = runCli({QStringLiteral("--port"), server->portPath(), QStringLiteral("watch"), QStringLiteral("01"),
                             QStringLiteral("05"), QStringLiteral("--seconds"), QStringLiteral("10"),
                             QStringLiteral("--json")},
                            60000, 4000, [&server] {
                              server->setTransmitterOn(5, false);
                              QTest::qWait(2500);
                              server->setTransmitterOn(5, true);
                            });
  QCOMPARE(run.exitCode, 0);
  const QStringList seen = events(run.out);
  QCOMPARE(seen, (QStringList{"raised audioClipping 01", "raised rfLost 05", "cleared rfLost 05"}));

  const QJsonObject first = QJsonDocument::fromJson(run.out.split(u'\n').first().toUtf8()).object();
  QCOMPARE(first.value("name").toString(), QStringLiteral("VOX 1"));
  QCOMPARE(first.value("text").toString(), QStringLiteral("Audio clipping"));
  QVERIFY(QDateTime::fromString(first.value("time").toString(), Qt::ISODateWithMs).isValid());
  QCOMPARE(first.value("since").toString(), first.value("time").toString());
}

void TstCliWatch::stopsOnSigtermAndNamesMissingAddresses() {
  auto server = startRack(*parseSimRack(QStringLiteral("01:synq8")));
  QProcess cli;
  cli.start(QStringLiteral(RFDESK_CLI_PATH),
            {QStringLiteral("--port"), server->portPath(), QStringLiteral("watch"), QStringLiteral("01"),
             QStringLiteral("07")});
  QVERIFY(cli.waitForStarted());
  // Watching until stopped: the missing address is named, the found one watched.
  QElapsedTimer clock;
  clock.start();
  QString err;
  while (!err.contains(QStringLiteral("07")) && clock.elapsed() < 30000) {
    QVERIFY(!cli.waitForFinished(200));  // still running
    err += QString::fromUtf8(cli.readAllStandardError());
  }
  QVERIFY2(err.contains(QStringLiteral("no receiver answered at address 07")), qPrintable(err));
  // Frames to 01 show that it is polled.
  QTRY_VERIFY_WITH_TIMEOUT(server->countFrames("%01N") >= 5, 10000);
  const int remoteOffBefore = server->countFrames("#00A0");
  cli.terminate();
  QVERIFY(cli.waitForFinished(10000));
  QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
  QCOMPARE(cli.exitCode(), 0);
  QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), QString());
  // Remote control was switched off on the way out.
  QTRY_VERIFY_WITH_TIMEOUT(server->countFrames("#00A0") > remoteOffBefore, 5000);
}

QTEST_GUILESS_MAIN(TstCliWatch)
#include "tst_cli_watch.moc"
