#pragma once

// What every group of rfdesk-cli commands shares: where results and reasons go, whether results are JSON, and how
// a command learns that it should end.

#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/orvik_providers.h"
#include "utils/channel_id.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <optional>

// The registries every command reaches.
inline OrvikWirelessSystem& wireless() { return OrvikWirelessSystem::instance(); }
inline OrvikProviders& providers() { return OrvikProviders::instance(); }

// A frequency as the commands print it: MHz with three decimals ("606.125").
inline QString mhz(double megahertz) { return QString::number(megahertz, 'f', 3); }

// How long a command waits for a channel's writes to be done (and read back) before it gives up.
constexpr int kSettleTimeoutMs = 10000;

// "3" or "03" -> 3; 0 when it is not an address the scan polls (a line, "B:05", is not taken yet).
inline int parseAddress(const QString& text) {
  const std::optional<ChannelRef> ref = parseChannel(text);
  return ref && !ref->line ? ref->address : 0;
}

// "no receiver answered" also says which of the ports given with --port the scan could not open and why (a refused
// or unreachable network port, a busy adapter), a line each. The system's own ports that cannot be opened (serial
// ports of the machine the user may not use) would only be noise here.
inline QString withUnopenedPorts(const QString& reason) {
  QStringList why;
  const QStringList given = OrvikConnectSerial::extraPorts();
  for (const QString& error : OrvikWirelessSystem::instance().scanOpenErrors()) {
    const bool named = std::any_of(given.cbegin(), given.cend(), [&error](const QString& port) {
      return error.startsWith(port + u':') || error.startsWith(port + u' ') || error.endsWith(u' ' + port) ||
             error.contains(u' ' + port + u':');
    });
    if (named && !why.contains(error)) why << error;
  }
  if (why.isEmpty() || !reason.startsWith(QLatin1String("no receiver answered"))) return reason;
  return reason + QStringLiteral("\nrfdesk-cli: ") + why.join(QStringLiteral("\nrfdesk-cli: "));
}

class CliCommandGroup : public QObject {
 protected:
  // `interrupted` tells whether Ctrl-C (or a link error) asked the command to end.
  CliCommandGroup(QTextStream& out, QTextStream& err, bool json, std::function<bool()> interrupted,
                  QObject* parent = nullptr)
      : QObject(parent), _out(out), _err(err), _json(json), _interrupted(std::move(interrupted)) {}

  // Prints the reason after whatever results came before it; returns `code` for the caller to return.
  int _fail(int code, const QString& reason) {
    _out.flush();
    _err << "rfdesk-cli: " << withUnopenedPorts(reason) << "\n";
    _err.flush();
    return code;
  }

  QTextStream& _out;
  QTextStream& _err;
  bool _json;
  std::function<bool()> _interrupted;
};
