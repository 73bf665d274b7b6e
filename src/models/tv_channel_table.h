#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One TV channel: [start, end) in whole MHz.
struct ChannelRange {
  int channel = 0;
  int start = 0;
  int end = 0;
  friend bool operator==(const ChannelRange&, const ChannelRange&) = default;
};

// One country's TV channels, in file order (the first matching row wins where rows overlap).
class TvChannelTable {
 public:
  TvChannelTable() = default;
  explicit TvChannelTable(QList<ChannelRange> ranges) : _ranges(std::move(ranges)) {}

  // Reads a table file; none when it cannot be read.
  static QCoro::Task<std::optional<TvChannelTable>> loadFile(const QString& path);

  // Keeps each row of exactly three positive integers (channel, lower edge, upper edge); headings, notes and
  // malformed rows are skipped without a word.
  static TvChannelTable fromText(const QString& text);

  // Rows and fields of TAB-separated text with CSV quoting; rows end with CR LF (a bare LF is taken too).
  static QList<QStringList> splitRows(const QString& text);

  // The channel whose range holds `frequency` (MHz) rounded to the nearest whole MHz, else 0.
  int queryChannel(double frequency) const;

  const QList<ChannelRange>& ranges() const { return _ranges; }

 private:
  QList<ChannelRange> _ranges;
};
