#pragma once

// The alert strip in the app bar, on every tab: how many alerts are active, the newest in words in its kind's colour
// ("05 VOX 1 — Low battery 1/5 since 21:14:03"), "Acknowledge all", and "Event Log".

#include <QWidget>

class QLabel;
class QPushButton;

class AlertBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 30;
  explicit AlertBar(QWidget* parent = nullptr);

  QString countText() const;
  QString newestText() const;

 Q_SIGNALS:
  // "Event Log" was pressed.
  void eventLogRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _redraw();

  QLabel* _count = nullptr;
  QLabel* _newest = nullptr;
  QPushButton* _acknowledge = nullptr;
  QPushButton* _eventLog = nullptr;
  QColor _stripe;
};
