#pragma once

#include <QLabel>

// One line of text that never gets cut: when it is wider than the label, it is drawn in a smaller font that fits
// (never larger than the label's own font, never below `minimumPixelSize`). For short names in fixed-width tiles.
class VyFittedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit VyFittedLabel(QWidget* parent = nullptr, int minimumPixelSize = 10);

  // The font the text is drawn in at the label's current width.
  QFont fittedFont() const;

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _minimumPixelSize;
};
