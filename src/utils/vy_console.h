#pragma once

#include <QString>

#include <functional>

// The few start-up and file notes that go straight to the console, outside the loggers.
// Tests replace the sink to read what was printed.
namespace VyConsole {
using Sink = std::function<void(const QString&)>;

void print(const QString& line);
// Installs a sink and returns the previous one; an empty sink restores standard output.
Sink setSink(Sink sink);
}  // namespace VyConsole
