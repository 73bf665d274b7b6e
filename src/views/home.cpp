/*
 * Builds the main screen, with the app bar on top and three tabs below it, and tells the operator
 * when the show log has trouble. Pages switch tabs through setHomeTabIndex(); the tab widget
 * signals the change, and _handleTabChange() copies the new index into gHomeTabProvider(). Logo
 * presses and event log requests arrive as signals too. Show log messages end in _tellOperator(),
 * which tries again while the snack bar is taken.
 */
#include "views/home.h"

#include "app_version.h"
#include "l10n/app_localizations.h"
#include "my_uikits/vy_app_style.h"
#include "my_uikits/vy_snack_bar.h"
#include "providers/global_provider.h"
#include "providers/line_colors.h"
#include "providers/tv_channel_notifier.h"
#include "show_log/show_log.h"
#include "views/about_dialog.h"
#include "views/alerts/alert_announcer.h"
#include "views/alerts/alert_bar.h"
#include "views/analysis/frequency_analysis_page.h"
#include "views/arrangement/device_arrangement_page.h"
#include "views/event_log/event_log_window.h"
#include "views/monitor/monitor_page.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The app-bar logo reacts on the press itself.
class PressableLabel : public QLabel {
 public:
  explicit PressableLabel(std::function<void()> onPress, QWidget* parent = nullptr)
      : QLabel(parent), _onPress(std::move(onPress)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The base class still works on this label after the callback, so the callback must not delete
    // it.
    if (event->button() == Qt::LeftButton) _onPress();
    QLabel::mousePressEvent(event);
  }

 private:
  std::function<void()> _onPress;
};

}  // namespace

Home::Home(QWidget* parent) : QWidget(parent) {
  logger().info(QStringLiteral("Home initState"));
  _initAppInfo();
  VyLog::deleteFilesOlderThan();  // runs to its end on its own
  initFreeChLineColor();
  gTvChannelProvider().init(&AppLocalizations::current());

  const auto& texts = AppLocalizations::current();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_buildAppBar());
  _announcer = new AlertAnnouncer(this, this);

  _tabs = new QTabWidget(this);
  _tabs->setDocumentMode(true);
  _tabs->tabBar()->setExpanding(true);
  VyAppStyle::flattenTabs(_tabs->tabBar());
  // Tabs go in by the order of the Tab enum, since setHomeTabIndex() works with bare positions.
  // _tabs is set before the pages are made because their callbacks read it.
  _tabs->addTab(new DeviceArrangementPage([this](int tab) { setHomeTabIndex(tab); }, _tabs),
                texts.tabDeviceArrangement());
  _tabs->addTab(new FrequencyAnalysisPage([this](int tab) { setHomeTabIndex(tab); }, _tabs),
                texts.tabFrequencyAnalysis());
  _tabs->addTab(new MonitorPage(_tabs), texts.tabMonitor());
  _tabs->setCurrentIndex(deviceArrangement);
  layout->addWidget(_tabs, 1);
  // Connected once the tabs are in: QTabWidget also signals a change when its first tab is added,
  // and that one does not reach the provider.
  connect(_tabs, &QTabWidget::currentChanged, this, &Home::_handleTabChange);
  connect(this, &Home::logoPressed, this, [this] { OrvikAboutDialog::show(this, appVersion()); });

  connect(&ShowLog::instance(), &ShowLog::unavailable, this, &Home::_tellShowLogUnavailable);
  connect(&ShowLog::instance(), &ShowLog::movedAside, this,
          [this](const QString& movedTo) { _tellOperator(ShowLog::movedAsideText(movedTo)); });
  // The signal tells only of failures from now on; a log that had already failed before Home was
  // built is caught by asking once.
  if (const QString reason = ShowLog::instance().unavailableReason(); !reason.isEmpty())
    _tellShowLogUnavailable(reason);
}

void Home::openEventLog() { EventLogWindow::showWindow(this); }

void Home::_tellShowLogUnavailable(const QString& reason) { _tellOperator(ShowLog::unavailableText(reason)); }

// Said once; a message that finds another one showing waits for it.
void Home::_tellOperator(const QString& text) {
  // The same text comes back here every 2000 ms until it is shown. With `this` as the timer's
  // context, a pending retry is dropped when Home is destroyed. Each waiting text has its own
  // timer, so two of them may appear in either order.
  if (!VySnackBar::showWarning(this, text, 8000)) QTimer::singleShot(2000, this, [this, text] { _tellOperator(text); });
}

Home::~Home() { logger().info(QStringLiteral("Home dispose")); }

QWidget* Home::_buildAppBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("appBar"));
  bar->setAutoFillBackground(true);
  // The selector matches the object name, which keeps the colour off the widgets inside the bar;
  // the two names must change together.
  bar->setStyleSheet(QStringLiteral("#appBar { background: #1F2324; }"));
  bar->setFixedHeight(56);
  auto* shadow = new QGraphicsDropShadowEffect(bar);
  shadow->setBlurRadius(4);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 110));
  bar->setGraphicsEffect(shadow);

  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(0);
  auto* logo = new PressableLabel([this] { Q_EMIT logoPressed(); }, bar);
  logo->setObjectName(QStringLiteral("appBarLogo"));
  logo->setFixedSize(64, 22);
  logo->setScaledContents(true);
  logo->setPixmap(QPixmap(QStringLiteral(":/assets/images/appbar_orvik_logo.png")));
  row->addWidget(logo);
  row->addSpacing(14);
  auto* title = new QLabel(AppLocalizations::current().productName(), bar);
  QFont f = title->font();
  f.setPointSizeF(f.pointSizeF() * 1.5);
  title->setFont(f);
  row->addWidget(title);
  row->addSpacing(32);
  // The alerts take the app bar's free width rather than a row of their own: every tab keeps its height, so the
  // window still fits a 768-pixel screen.
  _alertBar = new AlertBar(bar);
  connect(_alertBar, &AlertBar::eventLogRequested, this, &Home::openEventLog);
  row->addWidget(_alertBar, 1);
  auto* menuButton = new QToolButton(bar);
  menuButton->setObjectName(QStringLiteral("appMenuButton"));
  menuButton->setText(QStringLiteral("Menu"));
  menuButton->setToolTip(QStringLiteral("Menu"));
  menuButton->setAutoRaise(true);
  auto* menu = new QMenu(menuButton);
  menu->setObjectName(QStringLiteral("appMenu"));
  QAction* eventLog = menu->addAction(QStringLiteral("Event Log"));
  eventLog->setObjectName(QStringLiteral("eventLogAction"));
  connect(eventLog, &QAction::triggered, this, &Home::openEventLog);
  // popup(), not exec(): no nested event loop while the menu is up.
  connect(menuButton, &QToolButton::clicked, menu, [menuButton, menu] {
    // Lines up the right edges of menu and button: with a button 50 wide and a menu 120 wide, x is
    // 50 - 120 = -70, so the menu reaches 70 pixels to the left of the button.
    menu->popup(menuButton->mapToGlobal(QPoint(menuButton->width() - menu->sizeHint().width(), menuButton->height())));
  });
  row->addWidget(menuButton);
  return bar;
}

void Home::_initAppInfo() { _appVersion = QStringLiteral("Version ") + QStringLiteral(RFDESK_VERSION); }

void Home::setHomeTabIndex(int index) {
  // With three tabs, 2 switches to the monitor, while 3 or -1 is ignored.
  if (index >= 0 && index < _tabs->count()) _tabs->setCurrentIndex(index);
}

void Home::_handleTabChange(int index) {
  // An equal value is not set again, so a provider listener that answers by switching to the same
  // tab starts no loop.
  if (gHomeTabProvider().value() != index) gHomeTabProvider().set(index);
}
