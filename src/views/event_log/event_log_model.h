#pragma once

// The rows of the Event Log: every event it knows, and the ones the filter lets through, oldest first.

#include "show_log/show_log_entry.h"
#include "show_log/show_log_reader.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>

class EventLogModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { time, address, channel, kind, text, columnTotal };

  explicit EventLogModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Replaces every event (oldest first).
  void setEntries(QList<ShowLogEntry> entries);
  // A newer event; shown at the end when the filter lets it through.
  void append(const ShowLogEntry& entry);
  void setFilter(const ShowLogFilter& filter);
  const ShowLogFilter& filter() const { return _filter; }

  int totalCount() const { return int(_all.size()); }
  const ShowLogEntry& shownEntry(int row) const { return _all.at(_shown.at(row)); }
  const QList<ShowLogEntry>& entries() const { return _all; }

  // The shown rows as CSV: a header line, then one line per event; fields quoted where they need it.
  QString toCsv() const;
  QString cellText(const ShowLogEntry& entry, int column) const;

  // Where an event was recorded before its channel's name had been read, the name the program knows for that
  // address now stands in (`lookup` gives "" when none is known).
  void setNameLookup(std::function<QString(ChannelId channel)> lookup) { _nameOf = std::move(lookup); }
  QString knownName(ChannelId channel) const { return _nameOf ? _nameOf(channel) : QString(); }

 private:
  void _refilter();

  QList<ShowLogEntry> _all;
  QList<int> _shown;  // indexes into _all
  ShowLogFilter _filter;
  std::function<QString(ChannelId)> _nameOf;
};
