#include "views/home.h"

#include "app_version.h"
#include "l10n/app_localizations.h"
#include "providers/global_provider.h"
#include "providers/line_colors.h"
#include "providers/tv_channel_notifier.h"
#include "views/about_dialog.h"
#include "views/alerts/alert_announcer.h"
#include "views/alerts/alert_bar.h"
#include "views/analysis/frequency_analysis_page.h"
#include "views/arrangement/device_arrangement_page.h"
#include "views/monitor/monitor_page.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const VyLogger& log() {
  static const VyLogger logger = VyLog::getLogger();
  return logger;
}

// The app-bar logo reacts on the press itself.
class PressableLabel : public QLabel {
 public:
  explicit PressableLabel(std::function<void()> onPress, QWidget* parent = nullptr)
      : QLabel(parent), _onPress(std::move(onPress)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) _onPress();
    QLabel::mousePressEvent(event);
  }

 private:
  std::function<void()> _onPress;
};

}  // namespace

Home::Home(QWidget* parent) : QWidget(parent) {
  log().info(QStringLiteral("Home initState"));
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
  _tabs->addTab(new DeviceArrangementPage([this](int tab) { setHomeTabIndex(tab); }, _tabs),
                texts.tabDeviceArrangement());
  _tabs->addTab(new FrequencyAnalysisPage([this](int tab) { setHomeTabIndex(tab); }, _tabs),
                texts.tabFrequencyAnalysis());
  _tabs->addTab(new MonitorPage(_tabs), texts.tabMonitor());
  _tabs->setCurrentIndex(deviceArrangement);
  layout->addWidget(_tabs, 1);
  connect(_tabs, &QTabWidget::currentChanged, this, &Home::_handleTabChange);
  connect(this, &Home::logoPressed, this, [this] { OrvikAboutDialog::show(this, appVersion()); });
}

Home::~Home() { log().info(QStringLiteral("Home dispose")); }

QWidget* Home::_buildAppBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("appBar"));
  bar->setAutoFillBackground(true);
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
  row->addWidget(_alertBar, 1);
  return bar;
}

void Home::_initAppInfo() { _appVersion = QStringLiteral("Version ") + QStringLiteral(RFDESK_VERSION); }

void Home::setHomeTabIndex(int index) {
  if (index >= 0 && index < _tabs->count()) _tabs->setCurrentIndex(index);
}

void Home::_handleTabChange(int index) {
  if (gHomeTabProvider().value() != index) gHomeTabProvider().set(index);
}
