/*
 * Hands each line to the installed sink or, with none, writes it to standard output as UTF-8 and
 * flushes at once, so it shows without delay.
 */
#include "utils/vy_console.h"

#include <cstdio>

namespace {
VyConsole::Sink& currentSink() {
  static VyConsole::Sink sink;
  return sink;
}
}  // namespace

void VyConsole::print(const QString& line) {
  if (const auto& sink = currentSink()) {
    sink(line);
    return;
  }
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

VyConsole::Sink VyConsole::setSink(Sink sink) {
  Sink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}
