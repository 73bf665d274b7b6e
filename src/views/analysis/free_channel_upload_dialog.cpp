/*
 * Lists the free channels of one analysis report, shows who would get them, and starts the upload
 * that hands them out. The changed signals of the spectrum holder and of the report's channel
 * holder both run _build, which brings the squelch text, rows and status up to date and ends in
 * _markNotes, which explains each channel without an address. The table's model and _rows are
 * filled by the same buildDataRow call, so the plan and the upload work in the order shown. A
 * model reset leads to _installAddressCells, which puts the Check buttons back.
 */
#include "views/analysis/free_channel_upload_dialog.h"

#include "my_uikits/orvik_common_ui.h"

#include "coordination/coordination_profile.h"
#include "my_uikits/circular_button.h"
#include "my_uikits/orvik_button_factory.h"
#include "my_uikits/vy_countdown_button.h"
#include "orvik_connect/orvik_helper.h"
#include "providers/free_channel_upload_plan.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "utils/vy_shared_preferences.h"
#include "views/analysis/analysis_style.h"
#include "views/analysis/free_channel_upload_data_source.h"
#include "views/binding/binding.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The Address column is wider than an address needs: it also says, in a few words, why a channel is left out.
constexpr int kColumnWidths[] = {90, 120, 100, 220};

// Holds the program-wide busy address for the whole check, even when the dialog goes meanwhile.
QCoro::Task<> checkLocationHoldingBusy(QPointer<OrvikChannelNotifier> holder, ChannelId id) {
  // The task starts to run as soon as it is called, so the Check buttons are off before the caller
  // goes on. It is a free function with its own copies of holder and id, which is why it can
  // outlive the dialog. With a null holder the busy address is set and cleared in one go.
  gBusyAddressProvider().set(id);
  if (holder) co_await holder->checkLocation();
  gBusyAddressProvider().set(ChannelId());
}

// Compares position by position, so the same channels in another order count as different. A
// change in a field not named here does not rebuild the table.
bool sameRows(const QList<AnalyzedChannelInfo>& a, const QList<AnalyzedChannelInfo>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i].channel != b[i].channel || a[i].frequency != b[i].frequency || a[i].strength != b[i].strength ||
        a[i].assignedAddress != b[i].assignedAddress)
      return false;
  // The size test at the top keeps b[i] in range up to this point; two empty lists are equal.
  return true;
}

// Makes a button that stays down on its own; that one of the two goes up when the other goes down
// comes from the QButtonGroup in the constructor.
QPushButton* toggleButton(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setCheckable(true);
  b->setMinimumSize(74, 28);
  b->setStyleSheet(analysisToggleStyleSheet());
  return b;
}
}  // namespace

FreeChannelUploadDialog::FreeChannelUploadDialog(AnalysisReport report, double threshold, QWidget* parent)
    : VyModalCard(parent, 12), _report(std::move(report)), _threshold(threshold) {
  setObjectName(QStringLiteral("freeChannelUploadDialog"));
  // Not a popup: a click outside must not close it while an upload runs.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setModal(true);

  setMaximumHeight(510);
  setMinimumHeight(420);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 10);
  column->setSpacing(6);
  auto* top = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Free Channel Analysis Report"), this);
  QFont tf = title->font();
  tf.setPixelSize(18);
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  top->addWidget(title);
  top->addStretch(1);
  _closeButton = new CircularButton([this] { _close(); }, this);
  _closeButton->setObjectName(QStringLiteral("uploadCloseButton"));
  top->addWidget(_closeButton);
  column->addLayout(top);

  _dataSource = new FreeChannelUploadDataSource(this);
  _dataSource->setGroup(_report.group);
  _table = new QTableView(this);
  _table->setObjectName(QStringLiteral("freeChannelTable"));
  _table->setModel(_dataSource);
  _table->setSelectionMode(QAbstractItemView::NoSelection);
  _table->setFocusPolicy(Qt::NoFocus);
  _table->verticalHeader()->hide();
  _table->verticalHeader()->setDefaultSectionSize(FreeChannelUploadDataSource::kRowHeight);
  _table->horizontalHeader()->setFixedHeight(FreeChannelUploadDataSource::kRowHeight);
  _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Needs one width for each Column value, as the enum indexes the array. They add up to 90 + 120
  // + 100 + 220 = 530 pixels; a new column must also go into the fixed table width below, which
  // names the four entries one by one.
  for (int c = 0; c < FreeChannelUploadDataSource::ColumnCount; ++c) _table->setColumnWidth(c, kColumnWidths[c]);
  _table->setShowGrid(false);
  _table->setWordWrap(true);  // a reason takes two lines at most
  _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Kept on even for a few rows, because the fixed width below counts the bar in.
  _table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The four columns whole, beside the scroll bar.
  _table->setFixedWidth(kColumnWidths[0] + kColumnWidths[1] + kColumnWidths[2] + kColumnWidths[3] + _table->verticalScrollBar()->sizeHint().width() + 2 * _table->frameWidth());
  // A reset makes the view drop its index widgets, so they are installed again after each one. The
  // connection comes after setModel, whose own reset slot must run first, and before the first
  // _build, whose rows need cells too.
  connect(_dataSource, &QAbstractItemModel::modelReset, this, &FreeChannelUploadDialog::_installAddressCells);
  column->addWidget(_table, 1);

  auto* sortRow = new QHBoxLayout;
  _sq = new QLabel(this);
  _sq->setObjectName(QStringLiteral("sqText"));
  sortRow->addWidget(_sq);
  sortRow->addSpacing(12);
  _imdScreen = new QCheckBox(QStringLiteral("IMD screen"), this);
  _imdScreen->setObjectName(QStringLiteral("imdScreenSwitch"));
  _imdScreen->setToolTip(QStringLiteral("Hand out only channels clear of the rack's intermodulation products"));
  // Set before toggled is connected, so showing the saved choice is not taken for a click.
  _imdScreen->setChecked(CoordinationProfile::load(VySharedPreferences::shared()).checkFreeChannels);
  connect(_imdScreen, &QCheckBox::toggled, this, &FreeChannelUploadDialog::_setImdScreen);
  sortRow->addWidget(_imdScreen);
  sortRow->addStretch(1);
  sortRow->addWidget(new QLabel(QStringLiteral("Sort By:"), this));
  // A plain "&" on a button marks a shortcut letter; doubled it shows as itself.
  _sortByChannel = toggleButton(
      OrvikCommonUI::drawableText(QStringLiteral("GR \uFF06 CH"), font()).replace(u'&', QStringLiteral("&&")),
      QStringLiteral("sortByChannel"), this);
  _sortByLevel = toggleButton(QStringLiteral("Level"), QStringLiteral("sortByLevel"), this);
  // Exclusive by default: one of the two stays checked, and a click on the checked one does not
  // release it.
  auto* group = new QButtonGroup(this);
  group->addButton(_sortByChannel);
  group->addButton(_sortByLevel);
  _sortByChannel->setChecked(true);
  // clicked, not toggled: setChecked does not emit it, so _setSortByLevel can set the check marks
  // without being called again.
  connect(_sortByChannel, &QPushButton::clicked, this, [this] { _setSortByLevel(false); });
  connect(_sortByLevel, &QPushButton::clicked, this, [this] { _setSortByLevel(true); });
  sortRow->addWidget(_sortByChannel);
  sortRow->addWidget(_sortByLevel);
  column->addLayout(sortRow);

  auto* uploadRow = new QHBoxLayout;
  _status = new QLabel(this);
  _status->setObjectName(QStringLiteral("uploadStatus"));
  uploadRow->addWidget(_status, 1);
  _uploadButton =
      OrvikButtonFactory::buildFilledButton(this, QStringLiteral("Upload"), QSize(110, 34), {}, [this] { _upload(); });
  _uploadButton->setObjectName(QStringLiteral("uploadButton"));
  uploadRow->addWidget(_uploadButton);
  column->addLayout(uploadRow);

  bind(_uploading, _uploadButton, [this](bool uploading) {
    _uploadButton->setEnabled(!uploading);
    _imdScreen->setEnabled(!uploading);  // the running upload reads it once, at its start
  });
  // The spectrum holder brings the report, the progress and the last upload, the channel holder
  // the squelch level. A group without a channel holder is allowed; _sqLevel then keeps its start
  // value 0.
  connect(&_spectrum(), &FreqSpectrumNotifier::changed, this, &FreeChannelUploadDialog::_build);
  if (ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(_report.id()))
    connect(&entry->read(), &OrvikChannelNotifier::changed, this, &FreeChannelUploadDialog::_build);
  // Runs last, because it writes to labels and buttons made all through the constructor, and by
  // hand, because the signals report only later changes.
  _build();
}

FreeChannelUploadDialog::~FreeChannelUploadDialog() = default;

FreeChannelUploadDialog* FreeChannelUploadDialog::show(QWidget* parent, AnalysisReport report, double threshold) {
  // The addresses of an earlier upload: in the copy and in the report the holder keeps.
  for (AnalyzedChannelInfo& e : report.channels) e.assignedAddress = ChannelId();
  // Has to happen before the dialog is made: its constructor runs _build, which prefers the
  // holder's report to the copy. With lastUpload still set, _markNotes would show the old reasons
  // instead of a plan, as _showPlan starts out false.
  FreqSpectrumNotifier& spectrum = OrvikProviders::instance().getSpectrumProvider(report.id()).read();
  if (spectrum.report)
    for (AnalyzedChannelInfo& e : spectrum.report->channels) e.assignedAddress = ChannelId();
  spectrum.lastUpload.reset();  // its reasons went with its addresses
  auto* dialog = new FreeChannelUploadDialog(std::move(report), threshold, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Shows the dialog without waiting for it to close, so the pointer returned goes stale once the
  // user closes it.
  dialog->open();
  return dialog;
}

// Keyed by the report's id and not by the address selected in the program, so a new selection does
// not move the dialog to another group.
FreqSpectrumNotifier& FreeChannelUploadDialog::_spectrum() const {
  return OrvikProviders::instance().getSpectrumProvider(_report.id()).read();
}

void FreeChannelUploadDialog::_build() {
  const FreqSpectrumNotifier& spectrum = _spectrum();
  // A level not read yet (-1) is no level to hand out: the last one known stays.
  if (ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(_report.id()))
    if (entry->read().sqLevel >= 0) _sqLevel = entry->read().sqLevel;
  _sq->setText(QStringLiteral("SQ = ") + QString::number(_sqLevel));

  // The holder's report goes first, so addresses entered there reach the table; the dialog's own
  // copy stands in while the holder has none.
  const QList<AnalyzedChannelInfo>& entries = spectrum.report ? spectrum.report->channels : _report.channels;
  const QList<AnalyzedChannelInfo> rows =
      FreeChannelUploadDataSource::freeRows(entries, _sortByLevelCell.value(), _threshold);
  // Unchanged rows keep their cells, so a running "Check" count-down is not started over.
  if (!sameRows(rows, _dataSource->rows()) || _dataSource->rowCount() != rows.size())
    _rows = _dataSource->buildDataRow(entries, _sortByLevelCell.value(), _threshold);
  // Runs even when the rows stayed the same, as the notes also depend on the rack, the profile and
  // the state of the upload. It plans on _rows, so it must come after the rebuild.
  _markNotes();

  const double p = spectrum.uploadProgress;
  // A progress of 0 leaves the line empty, 0.4 reads "Uploading..." and 1 "Upload completed."
  _status->setText(p >= 1 ? QStringLiteral("Upload completed.") : p > 0 ? QStringLiteral("Uploading...") : QString());
}

// There are three cases. After an upload the notes give its reasons, unless the IMD switch was
// used since; otherwise an idle dialog shows the plan; while an upload runs the map stays empty,
// which takes the notes away.
void FreeChannelUploadDialog::_markNotes() {
  const FreqSpectrumNotifier& spectrum = _spectrum();
  const AnalysisReport& report = spectrum.report ? *spectrum.report : _report;
  QHash<int, FreeChannelUploadDataSource::Note> notes;
  if (spectrum.lastUpload && !_uploading.value() && !_showPlan) {
    // What the upload did.
    for (const AnalyzedChannelInfo& row : _rows)
      if (const QString why = spectrum.lastUpload->reasonForChannel(row.channel); !why.isEmpty())
        notes.insert(row.channel, {why, false});
  } else if (!_uploading.value()) {
    // What an upload would do now. The upload reads the rack again first and decides on what it reads.
    PlanInputs in{report, _rows, FreeChannelUploadPlan::knownRack(report.group),
                  CoordinationProfile::load(VySharedPreferences::shared())};
    // Order counts, since channels are handed out in the order shown: sorting differently asks for
    // a new plan, a changed level alone does not. The sizes must be compared before std::equal,
    // which reads as many stored rows as there are new ones; with 5 new and 4 stored it would run
    // past the end.
    const bool same = _planInputs && _planInputs->rows.size() == in.rows.size() &&
                      _planInputs->report.group == in.report.group && _planInputs->rack == in.rack &&
                      _planInputs->profile == in.profile &&
                      std::equal(in.rows.begin(), in.rows.end(), _planInputs->rows.begin(),
                                 [](const AnalyzedChannelInfo& a, const AnalyzedChannelInfo& b) {
                                   return a.channel == b.channel && a.frequency == b.frequency;
                                 });
    if (!same) {
      // Made before the inputs are moved away on the next line. Plan and inputs are replaced
      // together, otherwise the comparison above would vouch for a plan made from something else.
      _plan = FreeChannelUploadPlan::make(in.report, in.rows, in.rack, in.profile);
      _planInputs = std::move(in);
    }
    // The plan goes by position in _rows, the notes by channel number. If row 0 holds channel 7
    // and has a taker, the arrow and the taker's label are stored under 7.
    for (qsizetype i = 0; i < _rows.size(); ++i) {
      if (const ChannelId taker = _plan.takerOf(i); !taker.isNone())
        notes.insert(_rows[i].channel, {QStringLiteral("\u2192 ") + channelLabel(taker), true});
      else
        notes.insert(_rows[i].channel, {_plan.reason(i), false});
    }
  }
  // Replaces the whole map, so a channel not entered above loses its earlier note.
  _dataSource->setNotes(notes);
}

// Loads the profile afresh and changes one field, so the other settings are saved back as they
// were.
void FreeChannelUploadDialog::_setImdScreen(bool on) {
  VySharedPreferences& store = VySharedPreferences::shared();
  CoordinationProfile profile = CoordinationProfile::load(store);
  if (profile.checkFreeChannels == on) return;
  profile.checkFreeChannels = on;
  profile.save(store);
  store.flush();
  // The profile must be saved by now: _markNotes loads it from the store again, finds it different
  // from the one in _planInputs and makes a new plan.
  _showPlan = true;  // the hand-out an upload would make now, in place of what the last one did
  _build();
}

void FreeChannelUploadDialog::_installAddressCells() {
  for (int row = 0; row < _dataSource->rowCount(); ++row) {
    const ChannelId address = _dataSource->rows()[row].assignedAddress;
    const QModelIndex index = _dataSource->index(row, FreeChannelUploadDataSource::ColAdd);
    if (address.isNone()) {
      // A null widget removes the one installed before, so the model's own text, the note, can be
      // seen.
      _table->setIndexWidget(index, nullptr);
      continue;
    }
    // Made without a parent, because setIndexWidget hands it to the table, which deletes it when
    // it is replaced or the model is reset.
    auto* cell = new QWidget;
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(4, 2, 6, 2);
    line->addStretch(1);
    auto* text = new QLabel(channelLabel(address), cell);
    QFont f(QStringLiteral("NotoMono"));
    f.setPixelSize(16);
    text->setFont(f);
    line->addWidget(text);
    auto* check = new VyCountdownButton([this, address] { _checkLocation(address); }, cell);
    check->setObjectName(QStringLiteral("uploadCheck_") + address.key());
    // 30 pixels plus the margins of 2 above and below make 34, which fits the row height of 36.
    check->setFixedSize(72, 30);
    // One check at a time: a busy address disables the button in every row, not just the one
    // clicked.
    bind(gBusyAddressProvider(), check, [check](ChannelId busy) { check->setEnabled(busy.isNone()); });
    line->addWidget(check);
    _table->setIndexWidget(index, cell);
  }
}

// Rebuilds without comparing, unlike _build, and so makes the address cells anew. The choice is
// kept in _sortByLevelCell, from which later _build calls take the order.
void FreeChannelUploadDialog::_setSortByLevel(bool byLevel) {
  _sortByChannel->setChecked(!byLevel);
  _sortByLevel->setChecked(byLevel);
  _sortByLevelCell.set(byLevel);
  _rows = _dataSource->buildDataRow(_spectrum().report ? _spectrum().report->channels : _report.channels, byLevel,
                                    _threshold);
  _markNotes();
}

void FreeChannelUploadDialog::_upload() {
  if (_uploading.value()) return;
  // Set before the delay, so a second click within the 100 ms finds the flag and returns. The rows
  // and the squelch level are read when the timer fires, not at the click.
  _uploading.set(true);
  QTimer::singleShot(kUploadDelayMs, this, [this] {
    QCoro::connect(_spectrum().uploadReport(_rows, _sqLevel), this, [this] {
      // Both flags change before _build: while _uploading is true _markNotes gives no notes, and
      // with _showPlan set it would show a plan in place of the result.
      _uploading.set(false);
      _showPlan = false;
      _build();  // what the upload did, and why
    });
  });
}

// Takes the same way as Escape, so the stop of the upload stands in one place.
void FreeChannelUploadDialog::_close() { reject(); }

void FreeChannelUploadDialog::reject() {
  // Asked for whether or not an upload runs, and before the base call, which closes the dialog.
  _spectrum().stopUploadReport();
  VyModalCard::reject();
}

void FreeChannelUploadDialog::_checkLocation(ChannelId id) {
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(id);
  // Without a holder nothing is started and the busy address stays untouched.
  if (!entry) return;
  // Nothing is left to do at the end, as the task itself clears the busy address.
  QCoro::connect(checkLocationHoldingBusy(&entry->read(), id), this, [] {});
}
