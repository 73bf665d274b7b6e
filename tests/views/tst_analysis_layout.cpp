// The Spectrum and RF Monitor tabs at the window sizes operators have: no two visible sibling controls overlap and
// none leaves its parent, whatever the state of the sweep, the analysis or the recording.
#include "providers/freq_monitor_notifier.h"
#include "providers/freq_spectrum_notifier.h"
#include "view_test_support.h"
#include "views/analysis/freq_monitor_home.h"
#include "views/analysis/freq_spectrum_home.h"
#include "views/analysis/frequency_analysis_page.h"

#include <QTabWidget>

namespace {
// The main window's app bar and tab bar take about this much of its height.
constexpr int kWindowChrome = 110;

bool isOverlay(const QWidget* w) { return w->property("overlay").toBool(); }

// The kit's group title is set into the group's top border, over the margin of its content: it must only stay
// clear of the controls inside.
bool isBorderTitle(const QWidget* w) { return w->objectName() == QLatin1String("groupTitle"); }

// Visible widgets inside `w` that hold no visible widget themselves, in the coordinates of w's parent.
QList<QRect> leavesOf(QWidget* w, QWidget* root) {
  QList<QRect> rects;
  bool any = false;
  for (QObject* o : w->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (!c || c->isWindow() || !c->isVisibleTo(root) || c->size().isEmpty()) continue;
    any = true;
    for (const QRect& r : leavesOf(c, root)) rects << r.translated(w->pos());
  }
  if (!any) rects << QRect(QPoint(0, 0), w->size()).translated(w->pos());
  return rects;
}

// "spectrumTopRow/analysisGroup" (object names, or class names where there is none).
QString pathOf(const QWidget* w, const QWidget* root) {
  QStringList parts;
  for (const QWidget* p = w; p && p != root; p = p->parentWidget())
    parts.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
  return parts.join(u'/');
}

// Visible siblings that intersect (overlays may lie over the others, not over each other), and visible widgets
// that reach outside their parent.
QStringList layoutFaults(QWidget* root) {
  QStringList faults;
  QList<QWidget*> parents{root};
  while (!parents.isEmpty()) {
    QWidget* parent = parents.takeFirst();
    QList<QWidget*> shown;
    for (QObject* o : parent->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w->isWindow() || !w->isVisibleTo(root) || w->size().isEmpty()) continue;
      shown << w;
      parents << w;
    }
    for (QWidget* w : shown)
      if (!parent->rect().contains(w->geometry()))
        faults << QStringLiteral("%1 leaves its parent (%2,%3 %4x%5 in %6x%7)")
                      .arg(pathOf(w, root))
                      .arg(w->x())
                      .arg(w->y())
                      .arg(w->width())
                      .arg(w->height())
                      .arg(parent->width())
                      .arg(parent->height());
    for (qsizetype i = 0; i < shown.size(); ++i)
      for (qsizetype j = i + 1; j < shown.size(); ++j) {
        QWidget* a = shown[i];
        QWidget* b = shown[j];
        if (isOverlay(a) != isOverlay(b)) continue;
        if (!a->geometry().intersects(b->geometry())) continue;
        if (isBorderTitle(a) || isBorderTitle(b)) {
          QWidget* title = isBorderTitle(a) ? a : b;
          QWidget* other = title == a ? b : a;
          for (const QRect& r : leavesOf(other, root))
            if (r.intersects(title->geometry()))
              faults << QStringLiteral("%1 covers a control of %2").arg(pathOf(title, root), pathOf(other, root));
          continue;
        }
        faults << QStringLiteral("%1 overlaps %2").arg(pathOf(a, root), pathOf(b, root));
      }
  }
  return faults;
}
}  // namespace

class TstAnalysisLayout : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() {
    resetGlobalSelections();
    gFrAnTabProvider().set(0);
  }

  void tabsFitTheWindow_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("state");
    for (QSize size : {QSize(1000, 750), QSize(1366, 768), QSize(1400, 830), QSize(1920, 1080)})
      for (const char* state : {"idle", "sweep finished", "analysing", "two antennas, recorded"})
        QTest::newRow(qPrintable(QStringLiteral("%1x%2, %3").arg(size.width()).arg(size.height()).arg(state)))
            << size << QString::fromLatin1(state);
  }
  void tabsFitTheWindow() {
    QFETCH(QSize, window);
    QFETCH(QString, state);
    ViewRig rig(QStringLiteral("01:synq8@470-474,02:synq7"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2}));
    const int address = state.startsWith(QLatin1String("two antennas")) ? 2 : 1;
    gSelectedAddressProvider().set(address);
    FrequencyAnalysisPage page([](int) {});
    page.resize(window.width(), window.height() - kWindowChrome);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY(rig.holder(address)->sqLevel >= 0);
    FreqSpectrumNotifier& s = OrvikProviders::instance().getSpectrumProvider(address).read();
    FreqMonitorNotifier& m = OrvikProviders::instance().getRfMonitorProvider(address).read();
    // The widest state of each tab: every button its row can show.
    if (state == QLatin1String("sweep finished")) {
      s.chartState = SpectrumChartState::finish;
      s.analysisState = FreeChannelAnalysisState::analyzed;
      s.analysisGroup = 1;
      s.passCount = 3;
    } else if (state == QLatin1String("analysing")) {
      s.chartState = SpectrumChartState::finish;
      s.analysisState = FreeChannelAnalysisState::analysing;
      s.analysisGroup = 1;
      s.analyzedCount = 7;
      s.analysisChannelCount = 13;
    }
    Q_EMIT s.changed();
    if (state.startsWith(QLatin1String("two antennas"))) {
      m.chartState = SpectrumChartState::finish;
      Q_EMIT m.changed();
    }
    for (int tab : {0, 1}) {
      page.setTabIndex(tab);
      QWidget* shown = tab == 0 ? static_cast<QWidget*>(page.spectrumHome()) : page.monitorHome();
      QTRY_VERIFY(shown->isVisible());
      QTest::qWait(50);  // the rows settle after the tab is shown
      // RFDESK_LAYOUT_SHOTS=DIR keeps a picture of each case there, to look at.
      if (const QString dir = qEnvironmentVariable("RFDESK_LAYOUT_SHOTS"); !dir.isEmpty())
        page.grab().save(QStringLiteral("%1/%2x%3_%4_%5.png")
                             .arg(dir)
                             .arg(window.width())
                             .arg(window.height())
                             .arg(state.left(8).replace(u' ', u'_'))
                             .arg(tab));
      const QStringList faults = layoutFaults(shown);
      QVERIFY2(faults.isEmpty(), qPrintable((tab == 0 ? QStringLiteral("Spectrum: ") : QStringLiteral("RF Monitor: ")) +
                                            faults.join(QStringLiteral("; "))));
    }
    s.clearSpectrum();
    s.analysisGroup = 0;
    s.analysisChannelCount = 0;
    s.address = 0;
    m.clearSpectrum();
  }
};

QTEST_MAIN(TstAnalysisLayout)
#include "tst_analysis_layout.moc"
