#pragma once

#include <QColor>
#include <QWidget>

// Transmitter battery as five stacked blocks under a contact, coloured by how many are lit. Stateless: the owner
// sets the level and the sizes, and the symbol is drawn from them.
class VyVerticalBatteryLevelBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBlockCount = 5;

  explicit VyVerticalBatteryLevelBar(int level = 0, qreal blockHeight = 8, qreal blockWidth = 17,
                                     QWidget* parent = nullptr);

  void setLevel(int level);
  void setBlockSize(qreal blockHeight, qreal blockWidth);
  int level() const { return _level; }

  // Fill of block j (0 at the bottom); transparent when the block is empty.
  static QColor blockFillColor(int level, int block);

  qreal blockPadding() const { return 0.118 * _blockWidth; }
  qreal contactWidth() const { return 0.176 * _blockWidth; }
  qreal marginContact() const { return (_blockWidth - contactWidth()) / 2; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSizeF _symbolSize() const;

  int _level = 0;
  qreal _blockHeight = 8;
  qreal _blockWidth = 17;
};
