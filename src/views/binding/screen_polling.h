#pragma once

#include <QObject>
#include <QString>

#include <functional>

class OrvikChannelNotifier;

// One screen element's share in the level polling of its channel, under its requester tag: on while the element's
// main tab is shown, off on the other tabs and while the control dialog of another channel is open. The dialog of
// the element's own channel polls under its own tag and leaves this one as it was.
//
//   _polling = new ScreenPolling(kMonitorChannelWidgetRequester, kMonitorTab, [this] { return _address; }, this);
//   _polling->startIfShown();   // on every (re)build, e.g. once bound to a new holder
//   _polling->stop();           // before the element lets go of its address
//
// The holder is looked up anew on every call, so a channel found again by a later scan gets the request too.
class ScreenPolling : public QObject {
  Q_OBJECT
 public:
  ScreenPolling(QString tag, int tab, std::function<int()> address, QObject* parent);

  // The element's tab is shown and no other channel's control dialog is open.
  bool isWanted() const;
  // Starts when wanted; nothing otherwise.
  void startIfShown();
  void start();
  void stop();

  const QString& tag() const { return _tag; }

 private:
  OrvikChannelNotifier* _holder() const;
  void _onHomeTabChanged(int tab);
  void _onCtrlDialogAddressChanged(int address);

  const QString _tag;
  const int _tab;
  std::function<int()> _address;
};
