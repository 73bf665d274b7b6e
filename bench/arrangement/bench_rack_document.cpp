// Loading the largest rack document the limits allow (64 racks of 64 four-channel receivers, names of 64
// characters, 99 slots bound): wall time of the load and the resident memory it adds. Run from a Release build.
//
//   bench_rack_document [--runs N]

#include "bench_helper.h"
#include "models/rack_manager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace bench;

namespace {
// Fills up with 'x' and never cuts: RACK1 padded to 64 gets 59 of them, while a longer name comes
// back as it is.
QByteArray padded(const QByteArray& name, int length) {
  return name.size() < length ? name + QByteArray(length - name.size(), 'x') : name;
}

// Writes the JSON by hand, taking its sizes from the model's own limits so that it grows with
// them.
QByteArray largestDocument() {
  QByteArray text = "[";
  int address = 0;
  for (int r = 0; r < RackManager::kMaxRacks; ++r) {
    if (r > 0) text += ',';
    text +=
        "{\"name\":\"" + padded("RACK" + QByteArray::number(r + 1), Receiver::kMaxNameLength) + "\",\"receivers\":[";
    for (int x = 0; x < Rack::kMaxReceivers; ++x) {
      if (x > 0) text += ',';
      text += "{\"name\":\"" + padded("RX" + QByteArray::number(x + 1), Receiver::kMaxNameLength) +
              "\",\"channelType\":4,\"address_list\":[";
      for (int c = 0; c < 4; ++c) {
        if (c > 0) text += ',';
        // Addresses are handed out once each until they run out, then 0 fills the rest. With a
        // limit of 99, the first 24 receivers take 1 to 96 and the 25th gets 97, 98, 99, 0.
        text += QByteArray::number(address < Receiver::kMaxAddress ? ++address : 0);
      }
      text += "]}";
    }
    text += "]}";
  }
  return text + "]";
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("runs"), QStringLiteral("Loads to time (default 5)."), QStringLiteral("n")}});
  parser.addHelpOption();
  parser.process(app);
  // Zero, a negative number or text that is no number becomes one run, so the best and worst times
  // always come from a real load.
  const int runs = parser.isSet(QStringLiteral("runs")) ? std::max(1, parser.value(QStringLiteral("runs")).toInt()) : 5;

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("largest.json"));
  const QByteArray text = largestDocument();
  QFile file(path);
  // A short write counts as a failure too, since a cut document would not be the one to time.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
    std::fprintf(stderr, "bench_rack_document: cannot write %s\n", qPrintable(path));
    return 1;
  }
  // Closing flushes QFile's buffer, so the load finds the whole text on disk.
  file.close();
  std::printf("document: %d racks x %d receivers x 4 slots, names of %d characters, %.1f KB\n", RackManager::kMaxRacks,
              Rack::kMaxReceivers, Receiver::kMaxNameLength, text.size() / 1024.0);

  double best = 1e9, worst = 0, grown = 0;
  for (int i = 0; i < runs; ++i) {
    // A fresh manager for each run, so no load replaces the racks of an earlier one. It is built
    // before the memory is read and stays outside the difference.
    RackManager manager;
    const double before = residentMb();
    QElapsedTimer clock;
    clock.start();
    const bool loaded = QCoro::waitFor(manager.load(path));
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!loaded) {
      std::fprintf(stderr, "bench_rack_document: refused: %s\n", qPrintable(manager.lastLoadError()));
      return 1;
    }
    best = std::min(best, ms);
    worst = std::max(worst, ms);
    // Keeps the largest growth because later runs may reuse memory freed by earlier ones and show
    // little: growths of 40, 2 and 0 MB report 40.
    grown = std::max(grown, residentMb() - before);
  }
  std::printf("load: best %.1f ms, worst %.1f ms over %d runs\n", best, worst, runs);
  std::printf("resident memory added by one load: %.1f MB (process %.1f MB)\n", grown, residentMb());
  return 0;
}
