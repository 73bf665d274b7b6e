#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

// Round close button of the dialogs: a white cross that gets a primary-container disc under the mouse.
class CircularButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSize = 34;
  static constexpr int kIconSize = 30;

  explicit CircularButton(std::function<void()> onTap = {}, QWidget* parent = nullptr);

  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  // White unless set (the message bars draw it dark on their light background).
  void setIconColor(const QColor& color);
  bool isHovered() const { return _hovered; }

  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::function<void()> _onTap;
  QColor _iconColor = Qt::white;
  bool _hovered = false;
};

// The close cross, centred in the box; shared by the kit's buttons and bars.
void vyPaintCloseIcon(QPainter& painter, const QRectF& box, const QColor& color);
