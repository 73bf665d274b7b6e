#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QVariantAnimation>

#include <functional>

// Square icon button with rounded corners. A click flashes the press ink for 200 ms and runs the action; no action
// means disabled.
class VyFloatingActionButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kInkMs = 200;

  explicit VyFloatingActionButton(qreal size = 40, std::function<void()> onTap = {}, const QIcon& icon = {},
                                  QWidget* parent = nullptr);

  void setOnTap(std::function<void()> onTap);
  void setButtonSize(qreal size);
  qreal buttonSize() const { return _size; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal _size;
  std::function<void()> _onTap;
  QVariantAnimation _ink;
};
