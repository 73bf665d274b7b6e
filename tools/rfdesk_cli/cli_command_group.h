#pragma once

// What every group of rfdesk-cli commands shares: where results and reasons go, whether results are JSON, and how
// a command learns that it should end.

#include "cli_json.h"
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

// Whether the last scan labelled several lines: then what is printed names each channel's line ("B:05"); with one
// line every text stays as it was before lines existed.
inline bool severalLines() { return wireless().labelledLineCount() > 1; }

// "05", or "B:05" when several lines are open; a channel not on the first line always shows its line (one asked
// for on a line that is not open).
inline QString channelText(ChannelId id) { return id.text(severalLines() || id.line != 0); }

// A channel's keys in a JSON object: its "line" when several lines are open, then its "address" ("05").
inline CliJsonObject& addChannelKeys(CliJsonObject& json, ChannelId id) {
  if (severalLines()) json.addString(QStringLiteral("line"), ChannelId::lineLabel(id.line));
  return json.addString(QStringLiteral("address"), id.text(false));
}

// The channels as the operator wrote them ("05", "5", "B:05"), in order, each once. False on the first that is not
// one, with the reason in *error.
inline bool parseChannelList(const QStringList& texts, QList<ChannelRef>* refs, QString* error) {
  for (const QString& text : texts) {
    const std::optional<ChannelRef> ref = parseChannel(text);
    if (!ref) {
      *error = QStringLiteral("\"%1\" is not an address from 01 to 64").arg(text);
      return false;
    }
    const bool seen = std::any_of(refs->cbegin(), refs->cend(), [&ref](const ChannelRef& r) {
      return r.line == ref->line && r.address == ref->address;
    });
    if (!seen) *refs << *ref;
  }
  return true;
}

// The addresses a scan reads to find these channels: each once, on every line.
inline QList<int> addressesOf(const QList<ChannelRef>& refs) {
  QList<int> addresses;
  for (const ChannelRef& ref : refs)
    if (!addresses.contains(ref.address)) addresses << ref.address;
  return addresses;
}

// A channel as written, after the scan: a bare address means the one line there is, and with several lines it
// must say which. None, with the reason in *error, when it does not.
inline std::optional<ChannelId> resolveChannel(const ChannelRef& ref, QString* error) {
  if (ref.line) return ChannelId(*ref.line, ref.address);
  const int lines = wireless().labelledLineCount();
  if (lines <= 1) return ChannelId(0, ref.address);
  QStringList choices;
  for (int line = 0; line < lines; ++line) choices << ChannelId(line, ref.address).text(true);
  const QString last = choices.takeLast();
  *error = QStringLiteral("\"%1\" is on which line? write %2 or %3")
               .arg(ChannelId(0, ref.address).text(false), choices.join(QStringLiteral(", ")), last);
  return std::nullopt;
}

// The reason a command gives when a line's link failed: the port, and its line when several are open.
inline QString linkFailedText(int line, const QString& port) {
  if (severalLines() && line >= 0)
    return QStringLiteral("the serial link of line %1 failed (%2)").arg(ChannelId::lineLabel(line), port);
  return QStringLiteral("the serial link failed (%1)").arg(port);
}

// The first open line whose link can no longer send (its read error may still be on its way); null when none.
inline OrvikLine* failedLine() {
  for (OrvikLine* line : wireless().lines())
    if (line->link() && !line->link()->canSend()) return line;
  return nullptr;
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
