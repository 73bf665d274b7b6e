#pragma once

#include "orvik_connect/serial_line.h"

#include <QString>

#include <optional>

// Where a serial-to-Ethernet server offers the line: "tcp://HOST:PORT" (the raw bytes of a line the server
// already runs at 115200 8N1) or "rfc2217://HOST:PORT" (Telnet; the line is set up through the COM-PORT option).
// HOST may be a name, an IPv4 address or a bracketed IPv6 address ("[::1]").
struct NetworkAddress {
  enum class Kind { tcp, rfc2217 };
  Kind kind = Kind::tcp;
  QString host;
  quint16 port = 0;

  // Whether `name` is meant as a network port (by its scheme), well-formed or not.
  static bool isNetworkName(const QString& name);
  // None, with `error` saying what is wrong, when the name is not a usable address.
  static std::optional<NetworkAddress> parse(const QString& name, QString* error);
};

// Resolves the host, connects within `connectTimeoutMs` and, for RFC 2217, sets the line up within the same
// limit. Blocks for all of that: call it off the UI thread. The error names the line and says what to do, with
// one of "connection refused", "no route", "timed out", "name not found" when the connection failed.
SerialLine::OpenResult openNetworkLine(const QString& name, const OrvikSerialConfig& config,
                                       int connectTimeoutMs = 3000);
