#pragma once

// Which receiver channel: the line it is on and its address there. Lines are known by short labels, "A", "B", …
// in the order they were found; addresses go from 1 to 64 on each line.
//
//   const ChannelId id(1, 5);                   // B:05
//   id.text(true)  == "B:05"; id.text(false) == "05"
//   id.key()       == "B05"                     // object names and settings; "05" on line A
//   if (const auto ref = parseChannel("B:05")) { … ref->line, ref->address … }
//
// A bare address never turns into a ChannelId by itself: the constructor is explicit, and a caller that means
// the first line says so with onFirstLine().

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

struct ChannelId {
  static constexpr int kFirstAddress = 1;
  static constexpr int kLastAddress = 64;

  int line = 0;     // 0 is "A"
  int address = 0;  // 0: no channel

  constexpr ChannelId() = default;
  constexpr explicit ChannelId(int lineIndex, int channelAddress) : line(lineIndex), address(channelAddress) {}
  static constexpr ChannelId onFirstLine(int channelAddress) { return ChannelId(0, channelAddress); }

  constexpr bool isNone() const { return address == 0; }
  friend constexpr auto operator<=>(const ChannelId&, const ChannelId&) = default;

  // "A" … "Z", then "AA", "AB", …; nothing stops a 27th line.
  static QString lineLabel(int line);
  // The line a label of one or two ASCII letters stands for, either case; none for anything else.
  static std::optional<int> lineOfLabel(QStringView label);

  // "05", or "B:05" with the line.
  QString text(bool withLine) const;
  // "05" on line A and "B05" elsewhere: object names and settings written before lines existed stay as they were.
  QString key() const;
  // The key above read back; none when it is not one.
  static std::optional<ChannelId> fromKey(QStringView key);
};

size_t qHash(const ChannelId& id, size_t seed = 0);

// A channel as the operator writes it: "05" (the line left open) or "B:05".
struct ChannelRef {
  std::optional<int> line;
  int address = 0;
};

// Addresses are one or two digits from 1 to 64; a label one or two letters. Anything else, spaces included, is
// none.
std::optional<ChannelRef> parseChannel(QStringView text);

Q_DECLARE_METATYPE(ChannelId)
