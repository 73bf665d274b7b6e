#pragma once

#include "my_uikits/vy_modal_card.h"
#include "providers/free_channel_analysis.h"
#include "providers/free_channel_upload_plan.h"
#include "utils/observable.h"

class CircularButton;
class FreeChannelUploadDataSource;
class FreqSpectrumNotifier;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

// "Free Channel Analysis Report": the free channels of the analysed group, sorted by channel or by level, and
// "Upload", which hands them in the order shown to the matching receivers on the link. Before an upload the Address
// column shows the planned hand-out ("→ 03") and, for each channel left out, why ("IMD: 2T3 of 02:05 and 02:10",
// "too close to 03 (150 kHz)", "no receiver left"); afterwards what the upload did. The "IMD screen" switch turns the
// intermodulation screen of the upload on or off (kept in the settings), so both hand-outs can be compared. Each
// receiver that took a channel gets a "Check" button that makes it show itself. Only the close button closes it;
// closing stops a running upload after the receiver in hand.
class FreeChannelUploadDialog : public VyModalCard {
  Q_OBJECT
 public:
  static constexpr int kUploadDelayMs = 100;

  FreeChannelUploadDialog(AnalysisReport report, double threshold, QWidget* parent = nullptr);
  ~FreeChannelUploadDialog() override;

  // Clears the addresses of an earlier upload and opens the dialog; it deletes itself when closed.
  static FreeChannelUploadDialog* show(QWidget* parent, AnalysisReport report, double threshold);

  QTableView* table() const { return _table; }
  FreeChannelUploadDataSource* dataSource() const { return _dataSource; }
  QPushButton* uploadButton() const { return _uploadButton; }
  QPushButton* sortByChannelButton() const { return _sortByChannel; }
  QPushButton* sortByLevelButton() const { return _sortByLevel; }
  QLabel* statusLabel() const { return _status; }
  QLabel* sqLabel() const { return _sq; }
  CircularButton* closeButton() const { return _closeButton; }
  QCheckBox* imdScreenSwitch() const { return _imdScreen; }
  bool isUploading() const { return _uploading.value(); }
  const QList<AnalyzedChannelInfo>& rows() const { return _rows; }

 public Q_SLOTS:
  // Every way of closing it (the close button, Escape) stops a running upload first.
  void reject() override;

 private:
  void _build();
  void _installAddressCells();
  // The Address notes: what the last upload did, or the hand-out an upload would make now, judged on the rack as the
  // program knows it.
  void _markNotes();
  void _setImdScreen(bool on);
  void _setSortByLevel(bool byLevel);
  void _upload();
  void _close();
  void _checkLocation(ChannelId id);
  FreqSpectrumNotifier& _spectrum() const;

  AnalysisReport _report;
  double _threshold;
  int _sqLevel = 0;
  Observable<bool> _sortByLevelCell{false};
  Observable<bool> _uploading{false};
  QList<AnalyzedChannelInfo> _rows;
  FreeChannelUploadDataSource* _dataSource;
  QTableView* _table;
  QPushButton* _uploadButton;
  QPushButton* _sortByChannel;
  QPushButton* _sortByLevel;
  QLabel* _status;
  QLabel* _sq;
  CircularButton* _closeButton;
  QCheckBox* _imdScreen;
  bool _showPlan = false;  // the switch was used since the last upload
  // The plan last shown and what it was made of: it is made again only when one of them changes.
  struct PlanInputs {
    AnalysisReport report;
    QList<AnalyzedChannelInfo> rows;
    QList<RackReceiver> rack;
    CoordinationProfile profile;
  };
  std::optional<PlanInputs> _planInputs;
  FreeChannelUploadPlan _plan;
};
