/*
 * Implements a Qt layout that packs boxes into lines and wraps them. heightForWidth and
 * setGeometry share _arrange, the first measuring only and the second also placing, so the
 * reported height matches the placement at the same width. sizeHint instead describes all visible
 * boxes on one line. The layout owns its items until takeAt hands them over.
 */
#include "views/analysis/analysis_wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace {
// A box may ask for more than its size hint (the analysis group's designed width) through "preferredWidth".
int preferredWidth(QLayoutItem* item) {
  // A missing property or an item without a widget gives 0, so the size hint decides.
  const int asked = item->widget() ? item->widget()->property("preferredWidth").toInt() : 0;
  return std::max(item->sizeHint().width(), asked);
}
}  // namespace

AnalysisWrapLayout::AnalysisWrapLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), _hSpacing(horizontalSpacing), _vSpacing(verticalSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items only; the widgets belong to their parent widget. The loop ends when
// takeAt returns null on the empty list.
AnalysisWrapLayout::~AnalysisWrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void AnalysisWrapLayout::addItem(QLayoutItem* item) { _items.append(item); }
int AnalysisWrapLayout::count() const { return int(_items.size()); }
QLayoutItem* AnalysisWrapLayout::itemAt(int index) const { return _items.value(index, nullptr); }
QLayoutItem* AnalysisWrapLayout::takeAt(int index) {
  return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}
Qt::Orientations AnalysisWrapLayout::expandingDirections() const { return {}; }
bool AnalysisWrapLayout::hasHeightForWidth() const { return true; }
int AnalysisWrapLayout::heightForWidth(int width) const { return _arrange(QRect(0, 0, width, 0), false); }

QSize AnalysisWrapLayout::sizeHint() const {
  int w = 0, h = 0, n = 0;
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The gap is added before each box but the first: widths 100 and 50 with spacing 10 give 160.
    w += std::max(hint.width(), preferredWidth(item)) + (n++ > 0 ? _hSpacing : 0);
    h = std::max(h, hint.height());
  }
  const QMargins m = contentsMargins();
  return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

// The widest and the tallest box: the height a width needs comes from heightForWidth, so a narrow minimum does not
// make the window tall.
QSize AnalysisWrapLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : _items)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void AnalysisWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  _arrange(rect, true);
}

int AnalysisWrapLayout::_arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int width = std::max(1, area.width());
  QList<QLayoutItem*> waiting;
  for (QLayoutItem* item : _items)
    if (!item->isEmpty()) waiting << item;
  int y = area.top();
  bool firstLine = true;
  while (!waiting.isEmpty()) {
    struct Placed {
      QLayoutItem* item;
      int width;
      int height;
    };
    QList<Placed> line;
    int used = 0;
    // The index advances only past a box that has to wait; removing a placed one moves the next
    // box into its position.
    for (qsizetype i = 0; i < waiting.size();) {
      QLayoutItem* item = waiting[i];
      const int gap = line.isEmpty() ? 0 : _hSpacing;
      int w = std::min(preferredWidth(item), item->maximumSize().width());
      // The first box of a line is accepted whatever its width, so each pass places at least one
      // and the outer loop ends. A minimum wider than the line sticks out of it.
      if (line.isEmpty() && w > width) w = std::max(item->minimumSize().width(), width);
      // With width 300 and spacing 10, boxes of 200, 120 and 80 put 200 and 80 on the first line
      // (290), while 120 would need 330 and waits.
      if (!line.isEmpty() && used + gap + w > width) {
        ++i;
        continue;
      }
      // Asked with the final width, since a box that was shrunk may need more height.
      const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
      line.append({item, w, h});
      used += gap + w;
      waiting.removeAt(i);
    }
    int lineHeight = 0;
    for (const Placed& p : line) lineHeight = std::max(lineHeight, p.height);
    if (!firstLine) y += _vSpacing;
    if (apply) {
      int x = area.left();
      for (const Placed& p : line) {
        p.item->setGeometry(QRect(x, y + lineHeight - p.height, p.width, p.height));
        x += p.width + _hSpacing;
      }
    }
    y += lineHeight;
    firstLine = false;
  }
  const QMargins m = contentsMargins();
  // Subtracting the top makes the height independent of where the rectangle lies.
  return y - area.top() + m.top() + m.bottom();
}
