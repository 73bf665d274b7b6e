#pragma once

#include <QLayout>
#include <QList>

// A row of boxes that wraps when the width runs out. Each line takes, in order, the boxes that still fit beside
// those already on it; a box that does not fit waits for the next line (so a narrow one may move up past a wide
// one), and a box wider than a whole line shrinks to it, down to its minimum. Boxes keep their preferred widths
// otherwise and sit on the bottom of their line. Hidden boxes take no room.
class AnalysisWrapLayout : public QLayout {
 public:
  explicit AnalysisWrapLayout(QWidget* parent = nullptr, int horizontalSpacing = 10, int verticalSpacing = 8);
  ~AnalysisWrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the boxes out in `rect` (placing them when `apply`); the height used.
  int _arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> _items;
  int _hSpacing;
  int _vSpacing;
};
