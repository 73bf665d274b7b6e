/*
 * Turns tab-separated text into a list of frequency ranges and looks frequencies up in it.
 * loadFile reads and decodes the bytes, fromText splits them with splitRows and filters the rows,
 * and queryChannel scans what was kept from the front.
 */
#include "models/tv_channel_table.h"

#include "utils/file_path_helper.h"
#include "utils/vy_log.h"

#include <QStringDecoder>

#include <cmath>

namespace {
// Gives 0 for text that is not a whole number or does not fit an int; fromText then drops the row
// by the same test that drops zeros and negatives.
int readInteger(const QString& field) {
  bool ok = false;
  const int value = field.trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}
}  // namespace

QCoro::Task<std::optional<TvChannelTable>> TvChannelTable::loadFile(const QString& path) {
  QString error;
  const std::optional<QByteArray> bytes =
      FilePathHelper::readRegularFile(path, FilePathHelper::kMaxDocumentBytes, &error);
  if (!bytes) {
    logger().warning(QStringLiteral("TvChannelTable loadFile failed: ") + path + QStringLiteral(": ") + error);
    co_return std::nullopt;
  }
  QStringDecoder decoder(QStringConverter::Utf8);  // drops a leading byte-order mark
  const QString text = decoder(*bytes);
  co_return fromText(text);
}

TvChannelTable TvChannelTable::fromText(const QString& text) {
  QList<ChannelRange> ranges;
  for (const QStringList& row : splitRows(text)) {
    if (row.size() != 3) continue;
    const ChannelRange range{readInteger(row[0]), readInteger(row[1]), readInteger(row[2])};
    if (range.channel > 0 && range.start > 0 && range.end > 0) ranges.append(range);
  }
  return TvChannelTable(std::move(ranges));
}

QList<QStringList> TvChannelTable::splitRows(const QString& text) {
  QList<QStringList> rows;
  QStringList fields;
  QString field;
  bool inQuotes = false;
  bool quoted = false;  // the current field opened with a quote
  const auto endField = [&] {
    fields.append(field);
    field.clear();
    quoted = false;
  };
  const auto endRow = [&] {
    endField();
    rows.append(fields);
    fields.clear();
  };

  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (inQuotes) {
      if (c != u'"') {
        field += c;
      } else if (i + 1 < n && text[i + 1] == u'"') {
        // A doubled quote inside quotes is one literal quote, so "a""b" yields a"b; the second is
        // skipped so that it does not close the field.
        field += c;
        ++i;
      } else {
        inQuotes = false;
      }
    } else if (c == u'"' && field.isEmpty() && !quoted) {
      // Only a quote at the start of a field opens quoting, and tabs and line ends are then plain
      // text. `quoted` outlives the closing quote, so a lone "" at the end of the text still makes
      // a row.
      inQuotes = quoted = true;
    } else if (c == u'\t') {
      endField();
    } else if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
      endRow();
      ++i;
    } else if (c == u'\n') {
      endRow();
    } else {
      field += c;
    }
  }
  // The last row needs no line end; a final line end adds no empty row.
  if (!fields.isEmpty() || !field.isEmpty() || quoted) endRow();
  return rows;
}

int TvChannelTable::queryChannel(double frequency) const {
  // Compared as reals, so a huge or non-finite frequency matches nothing instead of overflowing an int.
  const double mhz = std::round(frequency);
  for (const ChannelRange& r : _ranges) {
    // For [470, 478), 477.4 rounds to 477 and matches, while 477.5 rounds to 478 and is left to a
    // range that starts there.
    if (r.start <= mhz && mhz < r.end) return r.channel;
  }
  return 0;
}
