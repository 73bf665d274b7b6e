#pragma once

// One receiver line: a port, the link that talks on it, and the channels found there. The line owns both; the
// registry (OrvikWirelessSystem) owns the lines.
//
//   auto* line = new OrvikLine(0, link, owner);
//   const bool answered = co_await line->probe(port, 0, addresses);   // open, remote control on, read every address
//   if (answered) keep(line); else line->deleteLater();
//
// Several ports are probed at the same time in steps: open() on each, then setIndex() on those that answered, in the
// order of the port list, then readChannels() on each, and release() on the ports that are not kept.
//
// Everything runs on the UI thread; the line's channels and link are held elsewhere only through QPointer.

#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_connect_serial.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

// Progress of a scan: the port being scanned ("" in the final event) and (port position × 64 + address) / 64.
struct OrvikScanStatus {
  QString portName;
  double progress = 0;
};

class OrvikLine : public QObject {
  Q_OBJECT
 public:
  // Takes the link as its child.
  OrvikLine(int index, OrvikConnectSerial* link, QObject* parent = nullptr);
  ~OrvikLine() override;

  // Position among the open lines, and its label ("A" for 0). A line being opened has none yet (-1, "").
  int index() const { return _index; }
  void setIndex(int index) { _index = index; }
  QString label() const;
  OrvikConnectSerial* link() const { return _link; }
  // The open port's name; empty while closed.
  QString portName() const;

  // How a probe of a port ended: whether any receiver answered, and when none did, why the port is of no use if
  // that is known ("permission denied for …", "… sends data that is not the receivers' protocol").
  struct Probe {
    bool opened = false;  // the port opened
    bool answered = false;
    QString whyNot;
  };
  // Opens the port (closing the one open before), switches remote control on and reads the given addresses. The
  // channels that answer are kept here, and announced, as they are found. A port where none answered is closed,
  // and one that got the remote-control broadcast before a stop is told "#00A0" first. portIndex places the port
  // in the progress figure.
  QCoro::Task<Probe> probe(QString port, int portIndex, QList<int> addresses);

  // The steps of a probe. open(): opens the port, lets the adapter settle and switches remote control on; answered
  // says that receivers acknowledged it. readChannels(): reads the addresses, keeping and announcing each channel
  // that answers (with this line's index); true when any did. release(): closes the port, after "#00A0" when its
  // receivers were switched to remote control (heardRemoteControl) and are not going to be kept.
  QCoro::Task<Probe> open(QString port);
  QCoro::Task<bool> readChannels(int portIndex, QList<int> addresses);
  QCoro::Task<> release(bool heardRemoteControl);

  // Broadcasts "#00A1" / "#00A0" on a link. On: false when no receiver answered. Off: always true.
  static QCoro::Task<bool> broadcastRemoteControl(QPointer<OrvikConnect> link, bool on);
  // The probe ends at its next check; the transaction in flight finishes first.
  void stop() { _stopRequested = true; }

  QPointer<OrvikChannel> channel(int address) const;
  QList<int> addresses() const;
  QList<QPointer<OrvikChannel>> channels() const;
  int channelCount() const { return int(_channels.size()); }

  // Closes the port and forgets the channels. The link object stays until the line goes (this may run inside
  // the link's own error signal).
  void close();
  // Forgets the channels and leaves the port as it is.
  void forgetChannels() { _channels.clear(); }

 Q_SIGNALS:
  void channelFound(OrvikChannel* channel);
  void scanProgress(const OrvikScanStatus& status);

 private:
  static QCoro::Task<bool> _identify(QPointer<OrvikChannel> channel);
  QPointer<OrvikChannel> _keep(std::unique_ptr<OrvikChannel> channel);

  int _index;
  QPointer<OrvikConnectSerial> _link;
  std::map<int, std::unique_ptr<OrvikChannel>> _channels;  // by address
  bool _stopRequested = false;
};
