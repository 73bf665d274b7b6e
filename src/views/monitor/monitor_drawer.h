#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A side drawer on the trailing edge of its parent, over a dimmed backdrop: a press on the backdrop or Escape closes
// it. The panel slides in and out; it keeps its content while closed.
class MonitorDrawer : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSlideMs = 200;

  MonitorDrawer(QWidget* content, int panelWidth, QWidget* parent);

  void open();
  void close();
  // Open, or opening.
  bool isOpen() const { return _open; }
  // Not sliding.
  bool isSettled() const { return _slide.state() != QAbstractAnimation::Running; }
  QWidget* panel() const { return _panel; }

 Q_SIGNALS:
  void openChanged(bool open);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _place(qreal shown);

  QWidget* _panel;
  const int _panelWidth;
  bool _open = false;
  QVariantAnimation _slide;  // 0 hidden .. 1 fully in
};
