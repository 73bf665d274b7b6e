#include "providers/orvik_providers.h"

#include "models/rack_manager.h"
#include "orvik_connect/orvik_line_book.h"
#include "providers/freq_monitor_notifier.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/monitor_notifier.h"
#include "providers/orvik_channel_notifier.h"
#include "show_log/show_log.h"
#include "utils/app_session.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroTimer>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {
OrvikWirelessSystem& wirelessSystem() { return OrvikWirelessSystem::instance(); }
}  // namespace

OrvikProviders& OrvikProviders::instance() {
  return AppSession::current().single<OrvikProviders>([] { return new OrvikProviders(); });
}

OrvikProviders::OrvikProviders() : _scanProgress(OrvikScanStatus{QString(), 0}) {
  // Also the scans the registry did not start (the command-line tools scan chosen addresses).
  connect(&wirelessSystem(), &OrvikWirelessSystem::channelFound, this, &OrvikProviders::channelProvidersChanged);
  _lineCount.set(wirelessSystem().lineCount());
  connect(&wirelessSystem(), &OrvikWirelessSystem::linesChanged, this, [this] {
    // The document first: its slots without a line go to the first open one, and screens that hear of the new
    // count look them up again. With no line open the document keeps the lines it knew.
    const QList<int>& open = wirelessSystem().lineIndices();
    if (!open.isEmpty()) rackManager().setOpenLines(open);
    _lineCount.setAndNotify(int(open.size()));
  });
  connect(&OrvikLineBook::instance(), &OrvikLineBook::namesChanged, this,
          [this] { _lineNames.set(_lineNames.value() + 1); });
}

OrvikProviders::~OrvikProviders() = default;

ProviderEntry<OrvikChannelNotifier>* OrvikProviders::getChannelProvider(ChannelId id) {
  const QPointer<OrvikChannel> ch = wirelessSystem().getChannel(id);
  if (!ch) {
    _chProvidersMap.erase(id);
    return nullptr;
  }
  auto found = _chProvidersMap.find(id);
  if (found == _chProvidersMap.end()) {
    auto entry = std::make_unique<ProviderEntry<OrvikChannelNotifier>>(id, [ch] { return new OrvikChannelNotifier(ch); });
    found = _chProvidersMap.emplace(id, std::move(entry)).first;
  }
  return found->second.get();
}

ProviderEntry<FreqSpectrumNotifier>& OrvikProviders::getSpectrumProvider(ChannelId id) {
  auto& entry = _spectrumProvidersMap[id];
  if (!entry) entry = std::make_unique<ProviderEntry<FreqSpectrumNotifier>>(id);
  return *entry;
}

ProviderEntry<FreqMonitorNotifier>& OrvikProviders::getRfMonitorProvider(ChannelId id) {
  auto& entry = _rfMonitorProvidersMap[id];
  if (!entry) entry = std::make_unique<ProviderEntry<FreqMonitorNotifier>>(id);
  return *entry;
}

void OrvikProviders::disposeChannelProvider(ChannelId id) {
  logger().info(QStringLiteral("disposeChannelProvider : ") + id.text(id.line != 0));
  const auto found = _chProvidersMap.find(id);
  if (found == _chProvidersMap.end()) return;
  // Out of the map first: dispose notifies a last time, and a listener may ask the registry again.
  const std::unique_ptr<ProviderEntry<OrvikChannelNotifier>> entry = std::move(found->second);
  _chProvidersMap.erase(found);
  if (OrvikChannelNotifier* holder = entry->peek()) holder->dispose();
  Q_EMIT channelProvidersChanged();
}

std::function<void(ChannelId)> OrvikProviders::channelDisposer() {
  return [](ChannelId channel) { OrvikProviders::instance().disposeChannelProvider(channel); };
}

QCoro::Task<bool> OrvikProviders::startScan() {
  if (_scanRunning || wirelessSystem().isScanning()) {
    // Clearing now would pull the found channels from under the running scan.
    logger().info(QStringLiteral("startScan - a scan is running already"));
    co_return false;
  }
  const QPointer<OrvikProviders> self(this);
  _scanRunning = true;
  _scanStopped = false;
  ShowLog::instance().recordScan(QStringLiteral("started"), 0, QStringLiteral("Scan of the line started"));
  const auto done = qScopeGuard([self] {
    if (!self) return;
    self->_scanRunning = false;
    const int found = wirelessSystem().getFoundChannelCount();
    const QString event = self->_scanStopped || wirelessSystem().stopRequested() ? QStringLiteral("stopped")
                                                                                : QStringLiteral("ended");
    ShowLog::instance().recordScan(event, found,
                                   QStringLiteral("Scan %1: %2 channel(s) found").arg(event).arg(found));
    Q_EMIT self->scanEnded();
  });
  const bool closed = clearAllChannels();
  _scanProgress.setAndNotify(OrvikScanStatus{QString(), 0.01});
  if (closed) {
    // The port was just closed; give the adapter a moment before it is opened again.
    co_await QCoro::sleepFor(300ms);
    if (!self) co_return false;
    if (_scanStopped) co_return false;
  }
  co_await wirelessSystem().startScanChannel(
      this, [this](OrvikChannel* channel) { _didFoundChannel(channel); },
      [this](const OrvikScanStatus& status) {
        logger().info(QStringLiteral(" startScan - ") + status.portName + QStringLiteral(" progress : ") +
                      QString::number(std::lround(status.progress * 100)) + QStringLiteral(" %"));
        _scanProgress.setAndNotify(status);
      });
  if (!self) co_return false;
  _scanProgress.setAndNotify(OrvikScanStatus{QString(), 1});
  updateSelectedAddressList();
  co_return true;
}

void OrvikProviders::stopScan() {
  logger().info(QStringLiteral("stopScan"));
  if (_scanRunning) _scanStopped = true;
  wirelessSystem().stopScanChannel();
}

void OrvikProviders::_didFoundChannel(OrvikChannel* channel) {
  if (!channel) return;
  logger().info(QStringLiteral(" didFoundChannel : ") + channel->address);
  RxChannelInfoList rows = _chInfoList.value();
  // Lines are read side by side: each line's rows stay together, in the order found on that line.
  const int line = channel->line;
  const auto at =
      std::upper_bound(rows.begin(), rows.end(), line,
                       [](int l, const std::shared_ptr<RxChannelInfo>& row) { return row && l < row->line; });
  rows.insert(at, RxChannelInfo::fromOrvikChannel(*channel));
  _chInfoList.setAndNotify(std::move(rows));
}

void OrvikProviders::updateSelectedAddressList() {
  QList<ChannelId> selected;
  for (const std::shared_ptr<RxChannelInfo>& row : _chInfoList.value()) {
    if (!row || !row->isSelected.value()) continue;
    if (wirelessSystem().getChannel(row->id())) selected << row->id();
  }
  // The same addresses (in whatever order the operator dragged them) stay as they are; a new scan that found
  // other channels, even as many, replaces them.
  MonitorNotifier& monitor = gMonitorProvider();
  QList<ChannelId> shown = monitor.addressList;
  QList<ChannelId> wanted = selected;
  std::sort(shown.begin(), shown.end());
  std::sort(wanted.begin(), wanted.end());
  if (shown == wanted) return;
  monitor.setSelectedAddressList(selected);
}

bool OrvikProviders::clearAllChannels() {
  logger().info(QStringLiteral("clearAllChannels"));
  const bool closed = wirelessSystem().clearScanResult();
  _disposeChannelProviders();
  _chInfoList.setAndNotify(RxChannelInfoList());
  Q_EMIT channelProvidersChanged();
  return closed;
}

bool OrvikProviders::clearLine(int line) {
  logger().info(QStringLiteral("clearLine : ") + ChannelId::lineLabel(line));
  const bool closed = wirelessSystem().clearLine(line);
  _disposeChannelProviders([line](int onLine) { return onLine == line; });
  RxChannelInfoList rows = _chInfoList.value();
  rows.removeIf([line](const std::shared_ptr<RxChannelInfo>& row) { return !row || row->line == line; });
  _chInfoList.setAndNotify(std::move(rows));
  Q_EMIT channelProvidersChanged();
  return closed;
}

void OrvikProviders::_disposeChannelProviders(const std::function<bool(int line)>& onLine) {
  // Out of the map first: each dispose notifies a last time, and a listener may ask the registry again.
  std::vector<std::unique_ptr<ProviderEntry<OrvikChannelNotifier>>> entries;
  for (auto it = _chProvidersMap.begin(); it != _chProvidersMap.end();) {
    if (onLine && !onLine(it->first.line)) {
      ++it;
      continue;
    }
    entries.push_back(std::move(it->second));
    it = _chProvidersMap.erase(it);
  }
  for (const auto& entry : entries)
    if (OrvikChannelNotifier* holder = entry->peek()) holder->dispose();
}

void OrvikProviders::stopAllWork() {
  logger().info(QStringLiteral("stopAllWork"));
  stopScan();
  // A disposed holder ends its sweep after the current step, and analyses and uploads run through it.
  // No channelProvidersChanged here: screens that follow an address would make new holders and poll again.
  _disposeChannelProviders();
  for (auto& [id, entry] : _spectrumProvidersMap)
    if (FreqSpectrumNotifier* holder = entry->peek()) holder->stopUploadReport();
  for (auto& [id, entry] : _rfMonitorProvidersMap)
    if (FreqMonitorNotifier* holder = entry->peek()) holder->stopSpectrum();
}

void OrvikProviders::forceStopAllMonitoring() {
  logger().info(QStringLiteral("forceStopAllMonitoring"));
  for (auto& [id, entry] : _chProvidersMap)
    if (OrvikChannelNotifier* holder = entry->peek()) holder->forceStopMonitoring();
}

QString channelLabel(ChannelId id) {
  // A channel off line A keeps its letter even when it is all that is left (its line pulled, say): "05" would
  // pass for A's 05.
  return id.text(OrvikProviders::instance().lineCountProvider().value() > 1 || id.line != 0);
}

QString lineToolTip(ChannelId id) {
  const OrvikLine* line = OrvikWirelessSystem::instance().line(id.line);
  if (!line) return {};
  const QString name = OrvikLineBook::instance().nameOf(line->portName());
  return ChannelId::lineLabel(id.line) + QStringLiteral(": ") +
         (name.isEmpty() ? line->portName() : name + QStringLiteral(" (") + line->portName() + u')');
}

QString lineCaption(int line, const QString& port) {
  const QString name = OrvikLineBook::instance().nameOf(port);
  const QString caption = QStringLiteral("Line ") + ChannelId::lineLabel(line);
  return name.isEmpty() ? caption : caption + QStringLiteral(" \u201C") + name + QStringLiteral("\u201D");
}
