#pragma once

#include <QPointer>

#include <array>
#include <QWidget>

class OrvikChannelNotifier;
class OrvikVerticalAntennaGroup;
class VyFloatingActionButton;
class VyVerticalIntervalProgressBar;
class QVBoxLayout;

// The column beside both analysis charts: the antenna selector of synq8 / synq6 receivers, squelch up and down, the
// five-block squelch bar and "SQ". It follows the selected address; without a channel holder it shows nothing lit
// and its buttons do nothing.
class AnalysisSquelchColumn : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kButtonSize = 26;
  static constexpr int kBarWidth = 28;

  explicit AnalysisSquelchColumn(QWidget* parent = nullptr);

  VyVerticalIntervalProgressBar* bar() const { return _bar; }
  VyFloatingActionButton* upButton() const { return _up; }
  VyFloatingActionButton* downButton() const { return _down; }
  OrvikVerticalAntennaGroup* antennaGroup() const { return _antennas; }

 private:
  void _follow();
  void _refresh();
  void resizeEvent(QResizeEvent* event) override;
  // The antenna buttons need their full height; on a short column they give way first.
  bool _roomForAntennas() const;
  OrvikChannelNotifier* _holder() const;

  QPointer<OrvikChannelNotifier> _watched;
  QMetaObject::Connection _watch;
  OrvikVerticalAntennaGroup* _antennas;
  VyFloatingActionButton* _up;
  VyFloatingActionButton* _down;
  VyVerticalIntervalProgressBar* _bar;
  QWidget* _sqLabel = nullptr;
  std::array<int, 3> _shown{-1, -1, -1};  // family, antenna and squelch level as last shown
};
