/*
 * Serves the free channels as a table model, with notes in the address column. buildDataRow
 * filters and optionally sorts the analysis results into _rows within a model reset, while
 * setNotes refreshes just the one column. data reads a cell from _rows and looks up its note by
 * channel number, not by row, so notes stay with their channels when the rows are rebuilt in
 * another order.
 */
#include "views/analysis/free_channel_upload_data_source.h"

#include "my_uikits/orvik_common_ui.h"

#include <QApplication>

#include "orvik_connect/orvik_helper.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>

#include <algorithm>

FreeChannelUploadDataSource::FreeChannelUploadDataSource(QObject* parent) : QAbstractTableModel(parent) {}

QList<AnalyzedChannelInfo> FreeChannelUploadDataSource::freeRows(const QList<AnalyzedChannelInfo>& entries,
                                                                 bool sortByLevel, double threshold) {
  QList<AnalyzedChannelInfo> kept;
  for (const AnalyzedChannelInfo& e : entries)
    if (e.strength < threshold && e.strength != FreeChannelRule::kFailedLevel) kept << e;
  if (sortByLevel)
    std::stable_sort(kept.begin(), kept.end(), [](const AnalyzedChannelInfo& a, const AnalyzedChannelInfo& b) {
      // Weakest signal first, then the lower channel: channel 5 at 12, channel 9 at 8 and channel
      // 2 at 12 come out as 9, 2, 5. Unsorted rows keep the order of the entries.
      return a.strength != b.strength ? a.strength < b.strength : a.channel < b.channel;
    });
  return kept;
}

QList<AnalyzedChannelInfo> FreeChannelUploadDataSource::buildDataRow(const QList<AnalyzedChannelInfo>& entries,
                                                                     bool sortByLevel, double threshold) {
  // The rows may change only between these two calls, because views drop their old indexes on a
  // reset.
  beginResetModel();
  _rows = freeRows(entries, sortByLevel, threshold);
  endResetModel();
  return _rows;
}

void FreeChannelUploadDataSource::setNotes(const QHash<int, Note>& notes) {
  // Setting equal notes again causes no repaint.
  if (notes == _notes) return;
  _notes = notes;
  // An empty table has no last row to name in the signal. The roles listed are those that data
  // derives from a note.
  if (!_rows.isEmpty())
    Q_EMIT dataChanged(index(0, ColAdd), index(int(_rows.size()) - 1, ColAdd),
                       {Qt::DisplayRole, Qt::ToolTipRole, Qt::ForegroundRole, Qt::FontRole});
}

QString FreeChannelUploadDataSource::channelText(int row) const {
  // A row outside the table gives an empty text instead of reading past the list.
  if (row < 0 || row >= _rows.size()) return {};
  return OrvikHelper::toStringAddress(_group) + u'-' + OrvikHelper::toStringAddress(_rows[row].channel);
}

int FreeChannelUploadDataSource::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : int(_rows.size());
}

int FreeChannelUploadDataSource::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant FreeChannelUploadDataSource::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const AnalyzedChannelInfo& e = _rows[index.row()];
  // An address, once assigned, is the verdict that counts.
  const bool noted = index.column() == ColAdd && e.assignedAddress.isNone() && _notes.contains(e.channel);
  const Note note = noted ? _notes.value(e.channel) : Note{};
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case ColGrAndCh: return channelText(index.row());
        case ColFreq: return QString::number(e.frequency, 'f', 3);
        case Strength: return QString::number(levelDbm(e.strength));
        case ColAdd: return note.text;  // an address is drawn by the dialog
      }
      return {};
    // The same cells as values instead of text: numbers for the first three columns and the
    // address itself for the last, which has no display text of its own.
    case Qt::UserRole:
      switch (index.column()) {
        case ColGrAndCh: return e.channel;
        case ColFreq: return e.frequency;
        case Strength: return levelDbm(e.strength);
        case ColAdd: return QVariant::fromValue(e.assignedAddress);
      }
      return {};
    case Qt::TextAlignmentRole:
      return int(index.column() == ColFreq ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    case Qt::ToolTipRole: return noted ? QVariant(note.text) : QVariant();
    case Qt::ForegroundRole:
      if (!noted) return QColor(Qt::white);
      // Grey for a planned note, orange for a reason; cells without a note stay white.
      return note.planned ? QColor(0xB0, 0xBE, 0xC5) : QColor(0xFF, 0xB7, 0x4D);
    case Qt::BackgroundRole:
      // Every second row on a faint shade.
      return index.row() % 2 == 1 ? QVariant(QColor(0, 0, 0, 0x20)) : QVariant();
    case Qt::FontRole: {
      QFont f(QStringLiteral("NotoMono"));
      // A reason is a few words: smaller, on up to two lines.
      f.setPixelSize(noted && !note.planned ? 12 : 16);
      return f;
    }
  }
  return {};
}

QVariant FreeChannelUploadDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    switch (section) {
      case ColGrAndCh: return OrvikCommonUI::drawableText(QStringLiteral("GR \uFF06 CH"), QApplication::font("QHeaderView"));
      case ColFreq: return QStringLiteral("Freq. (MHz)");
      case Strength: return QStringLiteral("Level (dBm)");
      case ColAdd: return QStringLiteral("Address");
    }
  }
  if (role == Qt::FontRole) {
    // 14 rather than 16: "Level (dBm)" fits its 100 units.
    QFont f;
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    return f;
  }
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

Qt::ItemFlags FreeChannelUploadDataSource::flags(const QModelIndex& index) const {
  // Enabled only: cells can be neither selected nor edited through the view.
  return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
