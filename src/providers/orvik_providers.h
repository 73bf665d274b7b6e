#pragma once

// The one registry of per-address state holders, and the scan of the link that fills it.
//
//   OrvikProviders& providers = OrvikProviders::instance();
//   co_await providers.startScan();                        // the scanner's button
//   if (auto* entry = providers.getChannelProvider(5)) {   // null: no channel at 05 (never found, or gone)
//     OrvikChannelNotifier& holder = entry->read();        // made at the first read; the same one for everybody
//     connect(&holder, &OrvikChannelNotifier::changed, view, &View::redraw);
//     holder.startMonitoring(kMonitorChannelWidgetRequester);
//   }
//   providers.chInfoListProvider().watch(view, [](const RxChannelInfoList& rows) { ... });
//   rackManager().deleteRack(rack, providers.channelDisposer());
//
// Ask for an entry again on every rebuild instead of keeping it: entries of vanished channels are dropped. Keep a
// holder only through QPointer; a dropped or cleared holder is deleted from the event loop. A screen that shows one
// address follows it with ChannelFollower (views/binding), which asks again on every channelProvidersChanged().

#include "models/rx_channel_info.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "utils/observable.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>

class OrvikChannelNotifier;
class FreqSpectrumNotifier;  // sweep and free-channel analysis; comes with its own header
class FreqMonitorNotifier;   // RF level over time; comes with its own header

using RxChannelInfoList = QList<std::shared_ptr<RxChannelInfo>>;

// One state holder of one channel: made at its first read, then the same instance for every reader.
template <typename T>
class ProviderEntry {
 public:
  using Factory = std::function<T*()>;
  // Without a factory the holder is made as T(id), T(address) or T(), whichever it takes.
  explicit ProviderEntry(ChannelId id, Factory make = {}) : _id(id), _make(std::move(make)) {}
  ProviderEntry(const ProviderEntry&) = delete;
  ProviderEntry& operator=(const ProviderEntry&) = delete;

  ChannelId id() const { return _id; }
  int address() const { return _id.address; }
  T& read();
  // The holder if it was read already; null otherwise (nothing is made).
  T* peek() const { return _holder.get(); }

 private:
  ChannelId _id;
  Factory _make;
  std::shared_ptr<T> _holder;
};

class OrvikProviders : public QObject {
  Q_OBJECT
 public:
  static OrvikProviders& instance();
  ~OrvikProviders() override;

  // Null when the wireless system knows no such channel; a stale entry for it is dropped then.
  ProviderEntry<OrvikChannelNotifier>* getChannelProvider(ChannelId id);
  // Never null; these holders survive new scans.
  ProviderEntry<FreqSpectrumNotifier>& getSpectrumProvider(ChannelId id);
  ProviderEntry<FreqMonitorNotifier>& getRfMonitorProvider(ChannelId id);
  // A bare address: the channel of line A (command-line tools and tests of one line).
  ProviderEntry<OrvikChannelNotifier>* getChannelProvider(int address) {
    return getChannelProvider(ChannelId::onFirstLine(address));
  }
  ProviderEntry<FreqSpectrumNotifier>& getSpectrumProvider(int address) {
    return getSpectrumProvider(ChannelId::onFirstLine(address));
  }
  ProviderEntry<FreqMonitorNotifier>& getRfMonitorProvider(int address) {
    return getRfMonitorProvider(ChannelId::onFirstLine(address));
  }

  // The channels the last scan found, line by line, each line's in the order found; every change is a new list.
  Observable<RxChannelInfoList>& chInfoListProvider() { return _chInfoList; }
  // 0.01 when a scan starts, the wireless system's reports while it runs, 1 at the end.
  Observable<OrvikScanStatus>& scanProgressProvider() { return _scanProgress; }
  // How many lines hold channels; screens name the line of a channel only when there are several.
  Observable<int>& lineCountProvider() { return _lineCount; }
  // Counts up when the operator names a line or changes its name: tooltips and messages that name lines follow it.
  Observable<int>& lineNamesProvider() { return _lineNames; }

  // Yields true when the scan has ended; false, without touching anything, while a scan runs already.
  QCoro::Task<bool> startScan();
  // Also stops a scan still waiting to start; it ends after its current transaction (scanEnded follows).
  void stopScan();
  bool isScanRunning() const { return _scanRunning; }
  void _didFoundChannel(OrvikChannel* channel);
  // Hands the ticked rows whose channel still exists to the Monitor list, unless it holds those addresses already.
  void updateSelectedAddressList();
  // Closes the link, disposes every channel state holder and empties the found list. True when a link was open.
  bool clearAllChannels();
  // The same for one line (its port failed): its holders are disposed and its rows leave the found list; the
  // other lines, and every line's spectrum and RF monitor holders, stay. True when that line was open.
  bool clearLine(int line);
  void forceStopAllMonitoring();
  // Stops everything that writes to the line (the scan, every channel holder, sweeps, analyses, uploads and RF
  // monitor runs) and disposes the channel holders; the link stays open. For the end of the program.
  void stopAllWork();
  void disposeChannelProvider(ChannelId id);
  void disposeChannelProvider(int address) { disposeChannelProvider(ChannelId::onFirstLine(address)); }
  // What the rack document takes to release a receiver's channels.
  std::function<void(ChannelId)> channelDisposer();

 Q_SIGNALS:
  // A scan started by startScan has returned (found, failed or stopped).
  void scanEnded();
  // The holder getChannelProvider gives for some address may differ now: a channel was found, holders were
  // disposed, or the found channels were cleared. Emitted after the registry is consistent again.
  void channelProvidersChanged();

 private:
  OrvikProviders();
  // Disposes the holders of the lines `onLine` accepts (all of them without it).
  void _disposeChannelProviders(const std::function<bool(int line)>& onLine = {});

  std::map<ChannelId, std::unique_ptr<ProviderEntry<OrvikChannelNotifier>>> _chProvidersMap;
  std::map<ChannelId, std::unique_ptr<ProviderEntry<FreqSpectrumNotifier>>> _spectrumProvidersMap;
  std::map<ChannelId, std::unique_ptr<ProviderEntry<FreqMonitorNotifier>>> _rfMonitorProvidersMap;
  Observable<RxChannelInfoList> _chInfoList;
  Observable<OrvikScanStatus> _scanProgress;
  Observable<int> _lineCount{0};
  Observable<int> _lineNames;
  bool _scanRunning = false;  // from startScan's first step to its last, the 300 ms wait included
  bool _scanStopped = false;  // stopScan came while the scan waited for the port to settle
};

// A channel as screens and messages name it: "05" while one line is open, "B:05" when there are several or the
// channel is on a line other than A.
QString channelLabel(ChannelId id);
// "B: /dev/ttyUSB1", or "B: Stage left (/dev/ttyUSB1)" once the operator named the line: the line of a channel
// and its port, for tooltips; empty when the line is not open.
QString lineToolTip(ChannelId id);
// "Line B", or "Line B “Stage left”" once named, for messages about a line on that port.
QString lineCaption(int line, const QString& port);

template <typename T>
T& ProviderEntry<T>::read() {
  if (!_holder) {
    T* made = nullptr;
    if (_make) {
      made = _make();
    } else if constexpr (std::is_constructible_v<T, ChannelId>) {
      made = new T(_id);
    } else if constexpr (std::is_constructible_v<T, int>) {
      made = new T(_id.address);
    } else if constexpr (std::is_default_constructible_v<T>) {
      made = new T();
    }
    Q_ASSERT(made);  // a holder without a default form needs a factory
    // A holder may be dropped while one of its own signals or coroutines is on the stack.
    _holder = std::shared_ptr<T>(made, [](T* holder) {
      if (QCoreApplication::instance())
        holder->deleteLater();
      else
        delete holder;
    });
  }
  return *_holder;
}
