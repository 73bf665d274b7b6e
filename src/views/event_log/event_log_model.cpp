/*
 * Keeps every event in one list and, beside it, the positions of those that pass the filter, so
 * filtering never copies or drops an event. A new filter or a new set of entries rebuilds the
 * positions inside a model reset, while a single new event is tested alone and inserted as one
 * row. The table and the CSV export take their text from the same function and so agree.
 */
#include "views/event_log/event_log_model.h"

#include <QStringList>

namespace {
// Quotes a field only when a comma, quote or line break would split it; inner quotes are doubled,
// so a "b" becomes "a ""b""" with the outer pair added.
QString csvField(const QString& text) {
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) return text;
  QString quoted = text;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}
}  // namespace

EventLogModel::EventLogModel(QObject* parent) : QAbstractTableModel(parent) {}

int EventLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_shown.size()); }

int EventLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Column::columnTotal; }

QString EventLogModel::cellText(const ShowLogEntry& e, int column) const {
  switch (column) {
    case Column::time: return ShowLogNames::localTimeText(e.timeMs);
    case Column::address: return ShowLogNames::channelText(e.channel);
    // The recorded name wins; the lookup runs only for an event that has a channel but no name.
    case Column::channel: return e.channelName.isEmpty() && !e.channel.isNone() ? knownName(e.channel) : e.channelName;
    case Column::kind: return ShowLogNames::kindTitle(e.kind);
    case Column::text: return e.text;
    default: return {};
  }
}

QVariant EventLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _shown.size()) return {};
  const ShowLogEntry& e = shownEntry(index.row());
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return cellText(e, index.column());
  return {};
}

QVariant EventLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Column::time: return QStringLiteral("Time");
    case Column::address: return QStringLiteral("Address");
    case Column::channel: return QStringLiteral("Channel name");
    case Column::kind: return QStringLiteral("Kind");
    case Column::text: return QStringLiteral("Text");
    default: return {};
  }
}

void EventLogModel::setEntries(QList<ShowLogEntry> entries) {
  beginResetModel();
  _all = std::move(entries);
  // The old positions point into the replaced list, so they must be rebuilt before the reset ends
  // and views read again.
  _refilter();
  endResetModel();
}

void EventLogModel::append(const ShowLogEntry& entry) {
  // Kept even when the filter hides it, so a later filter can still bring it up.
  _all.append(entry);
  if (!ShowLogReader::matches(entry, _filter)) return;
  const int row = int(_shown.size());
  beginInsertRows({}, row, row);
  _shown << int(_all.size() - 1);
  endInsertRows();
}

void EventLogModel::setFilter(const ShowLogFilter& filter) {
  _filter = filter;
  beginResetModel();
  _refilter();
  endResetModel();
}

void EventLogModel::_refilter() {
  _shown.clear();
  for (int i = 0; i < _all.size(); ++i)
    if (ShowLogReader::matches(_all.at(i), _filter)) _shown << i;
}

QString EventLogModel::toCsv() const {
  QStringList lines;
  lines.reserve(_shown.size() + 1);
  QStringList header;
  for (int c = 0; c < Column::columnTotal; ++c) header << headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  lines << header.join(u',');
  for (int row : _shown) {
    QStringList fields;
    for (int c = 0; c < Column::columnTotal; ++c) fields << csvField(cellText(_all.at(row), c));
    lines << fields.join(u',');
  }
  // Rows are joined and ended with CRLF, so even an empty selection yields the header line.
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
