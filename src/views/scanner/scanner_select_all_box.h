#pragma once

#include <QCheckBox>

class QHeaderView;

// The tri-state box in the Monitor drawer's header. It shows the Monitor list's select-all value; a click on an
// unticked box ticks every channel, a click on a ticked or mixed one unticks them all.
class ScannerSelectAllBox : public QCheckBox {
  Q_OBJECT
 public:
  ScannerSelectAllBox(QHeaderView* header, int section);

 protected:
  // What is shown comes from the Monitor list alone, never from the click.
  void nextCheckState() override {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _place();
  void _showListState();
  void _onClicked();

  QHeaderView* _header;
  int _section;
};
