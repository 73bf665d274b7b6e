/*
 * Converts channels between line and address numbers and their written forms. Labels count like
 * spreadsheet columns, with no digit for zero, and lineOfLabel() undoes lineLabel() for labels of
 * one or two letters. fromKey() and parseChannel() share the same label and address parsing, and
 * one bad part makes the whole text yield none.
 */
#include "utils/channel_id.h"

#include <QHashFunctions>

namespace {
bool isLabelLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// One or two ASCII digits from 1 to 64.
std::optional<int> parsedAddress(QStringView digits) {
  // At most two digits, so n cannot pass 99 before the range check.
  if (digits.isEmpty() || digits.size() > 2) return std::nullopt;
  int n = 0;
  for (const QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c.unicode() - u'0');
  }
  if (n < ChannelId::kFirstAddress || n > ChannelId::kLastAddress) return std::nullopt;
  return n;
}
}  // namespace

QString ChannelId::lineLabel(int line) {
  QString label;
  for (int n = line + 1; n > 0; n = (n - 1) / 26) label.prepend(QChar(u'A' + (n - 1) % 26));
  return label;
}

std::optional<int> ChannelId::lineOfLabel(QStringView label) {
  if (label.isEmpty() || label.size() > 2) return std::nullopt;
  int n = 0;
  for (const QChar c : label) {
    if (!isLabelLetter(c)) return std::nullopt;
    n = n * 26 + (c.toUpper().unicode() - u'A' + 1);
  }
  return n - 1;
}

QString ChannelId::text(bool withLine) const {
  const QString digits = QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0'));
  return withLine ? lineLabel(line) + u':' + digits : digits;
}

QString ChannelId::key() const { return line == 0 ? text(false) : lineLabel(line) + text(false); }

std::optional<ChannelId> ChannelId::fromKey(QStringView key) {
  // "B05" splits into "B" and "05"; letters alone fail for want of an address.
  qsizetype letters = 0;
  while (letters < key.size() && isLabelLetter(key.at(letters))) ++letters;
  const std::optional<int> address = parsedAddress(key.mid(letters));
  if (!address) return std::nullopt;
  if (letters == 0) return ChannelId(0, *address);
  const std::optional<int> line = lineOfLabel(key.left(letters));
  // Line A is written without its letter, so "A05" is no key.
  if (!line || *line == 0) return std::nullopt;
  return ChannelId(*line, *address);
}

size_t qHash(const ChannelId& id, size_t seed) { return qHashMulti(seed, id.line, id.address); }

std::optional<ChannelRef> parseChannel(QStringView text) {
  const qsizetype colon = text.indexOf(u':');
  // Without a colon the line stays open instead of becoming line A.
  if (colon < 0) {
    const std::optional<int> address = parsedAddress(text);
    if (!address) return std::nullopt;
    return ChannelRef{std::nullopt, *address};
  }
  const std::optional<int> line = ChannelId::lineOfLabel(text.left(colon));
  const std::optional<int> address = parsedAddress(text.mid(colon + 1));
  if (!line || !address) return std::nullopt;
  return ChannelRef{line, *address};
}
