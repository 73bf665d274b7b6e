#include "orvik_connect/orvik_wireless_system.h"

#include "orvik_connect/orvik_helper.h"
#include "utils/app_session.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroSignal>

#include <utility>

namespace {
const VyLogger& logger() {
  static const VyLogger instance = VyLog::getLogger();
  return instance;
}

OrvikWirelessSystem::LinkFactory& linkFactory() {
  static OrvikWirelessSystem::LinkFactory factory;
  return factory;
}
}  // namespace

OrvikWirelessSystem& OrvikWirelessSystem::instance() {
  return AppSession::current().single<OrvikWirelessSystem>([] { return new OrvikWirelessSystem(); });
}

OrvikWirelessSystem::OrvikWirelessSystem() = default;

OrvikWirelessSystem::~OrvikWirelessSystem() {
  // Channels and links go before anything else of this object, as a cleared result would.
  for (const QPointer<OrvikLine>& line : _lines) delete line.data();
  delete _probing.data();
}

OrvikWirelessSystem::LinkFactory OrvikWirelessSystem::setLinkFactory(LinkFactory factory) {
  return std::exchange(linkFactory(), std::move(factory));
}

OrvikLine* OrvikWirelessSystem::_makeLine(int index) {
  OrvikConnectSerial* link = linkFactory() ? linkFactory()(this) : new OrvikConnectSerial(this);
  connect(link, &OrvikConnectSerial::receivedError, this,
          [this, port = QPointer<OrvikConnectSerial>(link)](const QString& message) {
            _onReceivedError(message, port ? port->getName().value_or(QString()) : QString());
          });
  auto* line = new OrvikLine(index, link, this);
  connect(line, &OrvikLine::channelFound, this, &OrvikWirelessSystem::channelFound);
  connect(line, &OrvikLine::scanProgress, this, &OrvikWirelessSystem::scanProgress);
  return line;
}

// ---- scan -----------------------------------------------------------------------------------------------------

QCoro::Task<> OrvikWirelessSystem::startScanChannel(const QObject* context, ChannelCallback onChannel,
                                                    ProgressCallback onProgress) {
  if (_isScanning) {
    logger().info(QStringLiteral("startScanChannel - already scanning"));
    co_return;
  }
  const QObject* receiver = context ? context : this;
  if (!_scanChannelSubscription && onChannel)
    _scanChannelSubscription = connect(this, &OrvikWirelessSystem::channelFound, receiver, std::move(onChannel));
  if (!_scanProgressSubscription && onProgress)
    _scanProgressSubscription = connect(this, &OrvikWirelessSystem::scanProgress, receiver, std::move(onProgress));

  QList<int> addresses;
  for (int n = kFirstAddress; n <= kLastAddress; ++n) addresses << n;
  co_await _runScan(std::move(addresses));
}

QCoro::Task<> OrvikWirelessSystem::startScanAddresses(QList<int> addresses) { co_await _runScan(std::move(addresses)); }

QCoro::Task<> OrvikWirelessSystem::_runScan(QList<int> addresses) {
  if (_isScanning) {
    logger().info(QStringLiteral("startScanChannel - already scanning"));
    co_return;
  }
  _isScanning = true;
  const quint64 generation = ++_scanGeneration;
  const QPointer<OrvikWirelessSystem> alive(this);

  // A stop clears isScanning at once while the stopped task still finishes its transaction; two tasks on the
  // same flags and lines would mix their results, so this one waits for the other to return.
  while (_scanTaskRunning) {
    logger().debug(QStringLiteral("startScanChannel - waiting for the stopped scan to end"));
    co_await qCoro(this, &OrvikWirelessSystem::scanTaskEnded);
    if (!alive) co_return;
  }
  if (generation != _scanGeneration || !_isScanning) co_return;  // stopped, or a later start took over

  _scanTaskRunning = true;
  _stopRequested = false;
  clearScanResult();
  _scanOpenErrors.clear();
  logger().info(QStringLiteral("startScanChannel"));

  // One line object tries the ports in turn, as its link opens each; it is kept at the first port that answers.
  const QPointer<OrvikLine> line = _makeLine(0);
  _probing = line;
  const QStringList ports = co_await OrvikConnectSerial::listConnectableAddress();
  if (!alive) co_return;
  bool kept = false;
  for (int i = 0; i < ports.size() && !_stopRequested && line; ++i) {
    const OrvikLine::Probe probe = co_await line->probe(ports.at(i), i, addresses);
    if (!alive) co_return;
    if (!line) break;
    if (probe.answered) {
      _lines.push_back(line);
      kept = true;
      break;
    }
    if (!probe.whyNot.isEmpty()) _scanOpenErrors << probe.whyNot;
  }
  _probing = nullptr;
  if (!kept && line) line->deleteLater();

  if (!_stopRequested) _finishScanChannel(true);
  _scanTaskRunning = false;
  Q_EMIT scanTaskEnded();
}

void OrvikWirelessSystem::_finishScanChannel(bool notify) {
  if (notify) {
    logger().info(QStringLiteral("finishScanChannel"));
    Q_EMIT scanProgress(OrvikScanStatus{QString(), 1.0});
  }
  _isScanning = false;
}

void OrvikWirelessSystem::stopScanChannel() {
  logger().info(QStringLiteral("stopScanChannel"));
  _stopRequested = true;
  _isScanning = false;
  if (_probing) _probing->stop();
}

bool OrvikWirelessSystem::clearScanResult() {
  logger().info(QStringLiteral("clearScanResult"));
  bool hadLink = false;
  for (const QPointer<OrvikLine>& line : _lines) {
    if (!line) continue;
    hadLink = hadLink || line->link();
    line->close();
    // Not deleted here: this may run inside the line's link's own error signal.
    line->deleteLater();
  }
  _lines.clear();
  // As before lines: a clear during a scan forgets what the scan found so far; the port it tries stays open.
  if (_probing) _probing->forgetChannels();
  return hadLink;
}

// ---- remote control -------------------------------------------------------------------------------------------

QCoro::Task<> OrvikWirelessSystem::setAllRemoteControl(bool on) {
  const QList<OrvikLine*> open = lines();
  if (open.isEmpty()) {
    logger().warning(QStringLiteral("setAllRemoteControl : ") + OrvikHelper::boolText(on) +
                     QStringLiteral(" - no connection"));
    co_return;
  }
  for (OrvikLine* line : open) {
    const QPointer<OrvikLine> kept(line);
    if (!kept) continue;
    co_await OrvikLine::broadcastRemoteControl(kept->link(), on);
  }
}

// ---- lookups --------------------------------------------------------------------------------------------------

QList<OrvikLine*> OrvikWirelessSystem::lines() const {
  QList<OrvikLine*> open;
  for (const QPointer<OrvikLine>& line : _lines)
    if (line) open << line.data();
  return open;
}

OrvikConnectSerial* OrvikWirelessSystem::connection() const {
  const QList<OrvikLine*> open = lines();
  return open.isEmpty() ? nullptr : open.first()->link();
}

QList<OrvikLine*> OrvikWirelessSystem::_linesWithChannels() const {
  QList<OrvikLine*> found = lines();
  if (_probing && !found.contains(_probing.data())) found << _probing.data();
  return found;
}

// Holders, screens and every run look channels up: walk the lines without building a list.
QPointer<OrvikChannel> OrvikWirelessSystem::getChannel(ChannelId id) const {
  for (const QPointer<OrvikLine>& line : _lines)
    if (line && line->index() == id.line) return line->channel(id.address);
  if (_probing && _probing->index() == id.line) return _probing->channel(id.address);
  return nullptr;
}

QList<int> OrvikWirelessSystem::getFoundAddressList() const {
  const QList<OrvikLine*> open = _linesWithChannels();
  return open.isEmpty() ? QList<int>() : open.first()->addresses();
}

QList<QPointer<OrvikChannel>> OrvikWirelessSystem::getFoundChannelList() const {
  QList<QPointer<OrvikChannel>> channels;
  for (OrvikLine* line : _linesWithChannels()) channels << line->channels();
  return channels;
}

int OrvikWirelessSystem::getFoundChannelCount() const {
  int count = 0;
  for (OrvikLine* line : _linesWithChannels()) count += line->channelCount();
  return count;
}

// ---- errors and life ------------------------------------------------------------------------------------------

void OrvikWirelessSystem::setErrorListener(const QObject* context, ErrorCallback listener) {
  if (_errorSubscription || !listener) return;
  _errorSubscription =
      connect(this, &OrvikWirelessSystem::errorReceived, context ? context : this, std::move(listener));
}

void OrvikWirelessSystem::cancelErrorListener() {
  disconnect(_errorSubscription);
  _errorSubscription = {};
}

void OrvikWirelessSystem::_onReceivedError(const QString& message, const QString& portName) {
  logger().error(QStringLiteral("onReceivedError: ") + message);
  OrvikError error;
  error.code = 1;
  // During a scan there is no kept link yet: the port being tried is the one that failed.
  const OrvikConnectSerial* kept = connection();
  error.message = kept ? kept->getName().value_or(QString()) : portName;
  if (error.message.isEmpty()) error.message = QStringLiteral("USB <--> Serial");
  Q_EMIT errorReceived(error);
}

void OrvikWirelessSystem::dispose() {
  clearScanResult();
  cancelErrorListener();
  logger().info(QStringLiteral("dispose"));
}
