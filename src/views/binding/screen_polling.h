#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class ChannelFollower;
class OrvikChannelNotifier;

// One screen element's share in the level polling of the channel it follows, under its requester tag: on while the
// element's main tab is shown, off on the other tabs and while the control dialog of another channel of its line is
// open (the dialog of the element's own channel polls under its own tag and leaves this one as it was). It moves with
// the follower to each new holder, and its destructor stops what it started, so a tile or slot that goes leaves the
// line free without anyone remembering to call stop.
//
//   ChannelFollower _channel{id};
//   ScreenPolling _polling{_channel, kMonitorChannelWidgetRequester, kMonitorTab};   // declared after _channel
//   _polling.setEnabled(false);   // the owner's own reason to stay quiet (a slot that shows nothing)
//
// Several elements may poll one holder under the same tag (a document can bind an address twice): the tag is
// withdrawn only when the last of them lets go.
class ScreenPolling : public QObject {
  Q_OBJECT
 public:
  static constexpr int kAnyTab = -1;  // a dialog: polls on whatever tab is shown

  ScreenPolling(ChannelFollower& channel, QString tag, int tab, QObject* parent = nullptr);
  ~ScreenPolling() override;

  // The element's tab is shown and no control dialog of another channel on its line is open.
  bool isWanted() const;
  // Whether this element has asked the current holder to poll.
  bool isPolling() const { return _polled; }
  void setEnabled(bool enabled);
  // Starts or stops as the tab, the dialog and the holder now say; a start also revives a holder whose polling
  // was stopped for everybody (the Frequency Analysis tab does that).
  void update();

  const QString& tag() const { return _tag; }

 private:
  void _release();

  QPointer<ChannelFollower> _channel;
  const QString _tag;
  const int _tab;
  bool _enabled = true;
  QPointer<OrvikChannelNotifier> _polled;  // the holder this element asked to poll
};
