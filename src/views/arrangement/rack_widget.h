/*
 * Declares the tile that shows one rack and edits it through a menu, rebuilding its receiver tiles
 * when the rack's receiver count changes.
 */
#pragma once

#include "models/rack.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;
class ReceiverWidget;

// One rack: its name and menu (add a 4, 2 or 1 channel receiver, rename, delete) over its receivers.
class RackWidget : public QWidget {
  Q_OBJECT
 public:
  RackWidget(std::shared_ptr<Rack> rack, std::function<void()> onEdited, QWidget* parent = nullptr);

  QToolButton* menuButton() const { return _menuButton; }
  QLabel* nameLabel() const { return _name; }
  QList<ReceiverWidget*> receiverWidgets() const { return _receivers; }
  void applyWindowWidth(int windowWidth);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _rebuildReceivers();
  void _doMenuAction(int value);
  void _addReceiver(int channelType);
  void _rename();
  void _confirmBeforeDelete();
  void _deleteMySelf();

  // Weak, so the tile never keeps a deleted rack alive; lock it and test the result before each
  // use.
  std::weak_ptr<Rack> _rack;
  std::function<void()> _onEdited;
  QLabel* _name;
  QToolButton* _menuButton;
  // Null only until the first rebuild; after that each rebuild swaps in a new widget.
  QWidget* _body = nullptr;
  QVBoxLayout* _column;
  QList<ReceiverWidget*> _receivers;
};
