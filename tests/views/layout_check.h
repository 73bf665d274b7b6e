#pragma once

// Walks a widget tree and lists what an operator would see as broken layout: two visible sibling controls on top of
// each other, a control that sticks out of its parent, a label whose text is cut off.
//
// What is not judged, and why:
// - Qt's own composite widgets (a line edit, a tab bar, a table, a scroll bar, a spin box) place their inner parts
//   themselves; those parts are not checked against each other, but whatever they hold is walked.
// - The content of a scroll area is meant to be larger than its viewport.
// - Hidden widgets (a stacked page not shown, a tab not current) and empty ones do not count.
// - Widgets that float over a page on purpose: placed by hand in a parent whose layout does not hold them (a chart's
//   corner buttons and captions), or named in `overlays` by objectName (a floating button over a scrolled body, a
//   drawer with its backdrop, a message bar). A group frame's title is never one: it must stay clear of what the
//   group holds. Widgets that carry the property "overlay" (read-outs and buttons over a chart) float as well, but
//   must stay clear of each other.

#include "my_uikits/vy_fitted_label.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <cctype>

namespace LayoutCheck {

inline QString describe(const QWidget* w) {
  QString name = w->objectName().isEmpty() ? QStringLiteral("-") : w->objectName();
  const QRect g = w->geometry();
  return QStringLiteral("%1 \"%2\" (%3,%4 %5x%6)")
      .arg(QString::fromLatin1(w->metaObject()->className()), name)
      .arg(g.x())
      .arg(g.y())
      .arg(g.width())
      .arg(g.height());
}

inline QString path(const QWidget* w) {
  QStringList parts;
  for (const QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
    parts.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
  return parts.join(u'/');
}

// One of ours, or a plain Qt container whose children we placed.
inline bool placesItsChildren(const QWidget* w) {
  const QByteArray cls = w->metaObject()->className();
  const bool qtClass = cls.size() > 1 && cls[0] == 'Q' && std::isupper(static_cast<unsigned char>(cls[1]));
  if (!qtClass) return true;
  if (cls == "QWidget" && w->objectName().startsWith(QStringLiteral("qt_"))) return false;  // Qt's inner parts
  return cls == "QWidget" || cls == "QFrame" || cls == "QDialog" || cls == "QGroupBox";
}

inline bool layoutHolds(const QLayout* layout, const QWidget* w) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w) return true;
    if (item->layout() && layoutHolds(item->layout(), w)) return true;
  }
  return false;
}

inline bool isMarkedOverlay(const QWidget* w) { return w->property("overlay").toBool(); }

inline bool floatsOnPurpose(const QWidget* parent, const QWidget* w, const QSet<QString>& overlays) {
  if (overlays.contains(w->objectName()) || isMarkedOverlay(w)) return true;
  if (w->objectName() == u"groupTitle") return false;
  return parent->layout() && !layoutHolds(parent->layout(), w);
}

inline bool isScrolledContent(const QWidget* parent) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
  return area && area->viewport() == parent;
}

// Text drawn in one line that needs more width than the label has.
inline bool textIsCut(const QLabel* label) {
  if (const auto* fitted = qobject_cast<const VyFittedLabel*>(label))
    return QFontMetricsF(fitted->fittedFont()).horizontalAdvance(label->text()) > label->contentsRect().width() + 1;
  if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull() || label->hasScaledContents() ||
      label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
    return false;
  const QFontMetricsF metrics(label->font());
  qreal widest = 0;
  for (const QString& line : label->text().split(u'\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest > label->contentsRect().width() + 1;
}

inline void walk(const QWidget* w, const QSet<QString>& overlays, QStringList* faults) {
  QList<const QWidget*> shown;
  for (QObject* o : w->children()) {
    const auto* c = qobject_cast<const QWidget*>(o);
    if (c && !c->isWindow() && c->isVisible() && !c->size().isEmpty()) shown << c;
  }
  if (placesItsChildren(w)) {
    for (const QWidget* c : std::as_const(shown)) {
      if (!isScrolledContent(w) && !w->rect().contains(c->geometry()))
        *faults << path(c) + QStringLiteral(": leaves its parent ") + describe(w) + QStringLiteral(" at ") +
                       describe(c);
      if (const auto* label = qobject_cast<const QLabel*>(c); label && textIsCut(label))
        *faults << path(c) + QStringLiteral(": text \"") + label->text() + QStringLiteral("\" is cut off in ") +
                       describe(c);
    }
    for (int i = 0; i < shown.size(); ++i) {
      const bool floats = floatsOnPurpose(w, shown[i], overlays);
      for (int j = i + 1; j < shown.size(); ++j) {
        const bool bothMarked = isMarkedOverlay(shown[i]) && isMarkedOverlay(shown[j]);
        if (!bothMarked && (floats || floatsOnPurpose(w, shown[j], overlays))) continue;
        if (shown[i]->geometry().intersects(shown[j]->geometry()))
          *faults << path(w) + QStringLiteral(": ") + describe(shown[i]) + QStringLiteral(" overlaps ") +
                         describe(shown[j]);
      }
    }
  }
  for (const QWidget* c : std::as_const(shown)) walk(c, overlays, faults);
}

inline QStringList faults(const QWidget* root, const QSet<QString>& overlays) {
  QStringList found;
  walk(root, overlays, &found);
  return found;
}

}  // namespace LayoutCheck
