/*
 * Prepares the application's look, fonts and toolkit translations, then sizes the main window and
 * ties its end to the shutdown. The theme, font and translation steps act on the whole
 * application, while placeWindow() and routeExitPaths() need a window that already exists. On the
 * way out, a window close only requests the shutdown and is refused until that has finished; a
 * session logout and the end of the event loop call finishNow() instead.
 */
#include "views/my_app.h"

#include "l10n/app_localizations.h"
#include "my_uikits/vy_app_style.h"
#include "providers/app_shutdown.h"
#include "views/window_size.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QTranslator>
#include <QWidget>

#include <algorithm>

namespace {
// Takes 0xAARRGGBB and keeps the alpha byte, which QColor's own constructor from a QRgb ignores.
QColor argb(unsigned v) { return QColor::fromRgba(v); }

// Holds the window's close back until the receivers are released.
class CloseThroughShutdown : public QObject {
 public:
  CloseThroughShutdown(AppShutdown* shutdown, QObject* parent) : QObject(parent), _shutdown(shutdown) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && _shutdown && !_shutdown->isFinished()) {
      // Both steps are needed: a close event starts out accepted, so without ignore() the window
      // would close even though the filter swallowed the event.
      event->ignore();
      // A second close while it runs stops waiting for the line, like a second Ctrl-C.
      _shutdown->request(0);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<AppShutdown> _shutdown;
};
}  // namespace

void MyApp::applyTheme(QApplication& app) {
  // The program's look comes from the style, not from a sheet for every widget (see VyAppStyle).
  app.setStyle(new VyAppStyle(argb(kScrollThumbColor)));
  const QColor surface = argb(kSurfaceColor);
  const QColor primary = argb(kPrimaryColor);
  const QColor onSurface(0xE1, 0xE3, 0xE3);
  QPalette p;
  p.setColor(QPalette::Window, surface);
  p.setColor(QPalette::WindowText, onSurface);
  // darker(120) divides the colour's brightness by 1.2 and lighter(130) multiplies it by 1.3: the
  // surface's brightness of 29 gives about 24 here and 38 for the alternate rows.
  p.setColor(QPalette::Base, surface.darker(120));
  p.setColor(QPalette::AlternateBase, surface.lighter(130));
  p.setColor(QPalette::ToolTipBase, QColor(0x2E, 0x32, 0x33));
  p.setColor(QPalette::ToolTipText, onSurface);
  p.setColor(QPalette::PlaceholderText, onSurface.darker(160));
  p.setColor(QPalette::Text, onSurface);
  p.setColor(QPalette::Button, QColor(0x26, 0x2A, 0x2B));
  p.setColor(QPalette::ButtonText, onSurface);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, primary);
  p.setColor(QPalette::HighlightedText, QColor(0x00, 0x36, 0x3B));
  p.setColor(QPalette::Link, primary);
  p.setColor(QPalette::Light, surface.lighter(160));
  p.setColor(QPalette::Midlight, surface.lighter(140));
  p.setColor(QPalette::Mid, surface.lighter(120));
  p.setColor(QPalette::Dark, surface.darker(140));
  p.setColor(QPalette::Shadow, Qt::black);
  // The calls above set a role for all colour groups, so the disabled colours must come after them
  // or be overwritten.
  p.setColor(QPalette::Disabled, QPalette::Text, onSurface.darker(200));
  p.setColor(QPalette::Disabled, QPalette::WindowText, onSurface.darker(200));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, onSurface.darker(200));
  app.setPalette(p);
}

void MyApp::registerFonts() {
  const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/NotoMono-Regular.ttf"));
  // A font that fails to load has id -1 and yields an empty list, so no substitution is made.
  // Otherwise, requests for "NotoMono" are led to the family name the file itself carries.
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (!families.isEmpty() && families.first() != u"NotoMono")
    QFont::insertSubstitution(QStringLiteral("NotoMono"), families.first());
}

void MyApp::installToolkitTranslations(QApplication& app) {
  const QString catalog = qtTranslationCatalog(AppLocalizations::current());
  if (catalog.isEmpty()) return;
  // installTranslator() takes no ownership, so the application as parent keeps the translator
  // alive; one that did not load is deleted at once.
  auto* translator = new QTranslator(&app);
  if (translator->load(catalog, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(translator);
  else
    delete translator;
}

void MyApp::placeWindow(QWidget& window) {
  std::optional<ScreenInfo> info;
  if (QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
    const double dpr = screen->devicePixelRatio();
    // Qt's geometry is in logical pixels, and the plan is made in device pixels: 1280x720 at a
    // ratio of 1.5 becomes 1920x1080. The planned size is divided by the same ratio before the
    // resize, so 1500 turns into 1000.
    info = ScreenInfo{(QSizeF(screen->geometry().size()) * dpr).toSize(),
                      (QSizeF(screen->availableGeometry().size()) * dpr).toSize(), dpr};
  }
  const WindowSizePlan plan = initWindowSize(info);
  const double dpr = info ? info->scaleFactor : 1.0;
  window.setMinimumSize(plan.minimum);
  window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  window.resize((QSizeF(plan.size) / dpr).toSize());
  if (QScreen* screen = window.screen()) {
    const QRect available = screen->availableGeometry();
    // Reads the size back from the window, because the minimum set above may have made it larger
    // than the plan.
    QRect frame(QPoint(0, 0), window.size());
    frame.moveCenter(available.center());
    // A window taller than the free area keeps its title bar on the screen.
    window.move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
  }
}

void MyApp::routeExitPaths(QWidget& window, AppShutdown& shutdown) {
  window.installEventFilter(new CloseThroughShutdown(&shutdown, &window));
#if QT_CONFIG(sessionmanager)
  // The session manager waits for this handler, and the program may be killed right after it.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(gui, &QGuiApplication::commitDataRequest, &shutdown,
                     [s = &shutdown](QSessionManager&) { s->finishNow(); });
#endif
  // Can follow a finished shutdown or a logout that has already called finishNow(), so that method
  // has to bear being called again.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &shutdown, &AppShutdown::finishNow);
}
