#pragma once

#include "providers/free_channel_analysis.h"

#include <QAbstractTableModel>
#include <QHash>

// The rows of the free-channel report: the channels measured strictly below the squelch threshold, in channel
// order or by level (ties by channel). Cells hold plain values; the dialog draws an assigned address itself. A channel
// without an address shows its note there: the receiver it is planned for, or why it is not handed out.
class FreeChannelUploadDataSource : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { ColGrAndCh, ColFreq, Strength, ColAdd, ColumnCount };
  static constexpr int kRowHeight = 36;

  explicit FreeChannelUploadDataSource(QObject* parent = nullptr);

  // The free entries, in the order shown.
  static QList<AnalyzedChannelInfo> freeRows(const QList<AnalyzedChannelInfo>& entries, bool sortByLevel,
                                             double threshold);
  // Level in dBm as the report shows it: strength - 107, cut toward zero.
  static int levelDbm(double strength) { return int(strength - 107.0); }

  // Rebuilds the rows; yields the kept entries in the order shown.
  QList<AnalyzedChannelInfo> buildDataRow(const QList<AnalyzedChannelInfo>& entries, bool sortByLevel,
                                          double threshold);
  void setGroup(int group) { _group = group; }
  // What the Address cell of a channel without an address says: the receiver the upload is planned to give it
  // ("→ 03", `planned`) or why it is not handed out ("IMD: 2T3 of 02:05 and 02:10", "no receiver left").
  struct Note {
    QString text;
    bool planned = false;
    bool operator==(const Note&) const = default;
  };
  // Channel number -> its note. Redraws the Address cells that change.
  void setNotes(const QHash<int, Note>& notes);
  const QHash<int, Note>& notes() const { return _notes; }
  const QList<AnalyzedChannelInfo>& rows() const { return _rows; }
  // "03-07": group and channel as two digits each.
  QString channelText(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  int _group = 0;
  QHash<int, Note> _notes;
  QList<AnalyzedChannelInfo> _rows;
};
