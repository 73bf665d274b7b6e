#pragma once

#include "models/rack.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;
class RxChannelWidget;

// One receiver of a rack: its name, which opens Rename / Delete, over its channel slots side by side.
class ReceiverWidget : public QWidget {
  Q_OBJECT
 public:
  ReceiverWidget(std::weak_ptr<Rack> rack, std::weak_ptr<Receiver> receiver, std::function<void()> onEdited,
                 QWidget* parent = nullptr);

  QPushButton* menuButton() const { return _menuButton; }
  QList<RxChannelWidget*> channelSlots() const { return _slots; }
  void applyWindowWidth(int windowWidth);

 private:
  void _doMenuAction(int value);
  void _rename();
  void _confirmBeforeDelete();
  void _deleteMySelf();

  std::weak_ptr<Rack> _rack;
  std::weak_ptr<Receiver> _receiver;
  std::function<void()> _onEdited;
  QPushButton* _menuButton;
  QList<RxChannelWidget*> _slots;
};
