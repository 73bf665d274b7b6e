#include "orvik_connect/orvik_wireless_system.h"

#include "orvik_connect/orvik_helper.h"
#include "utils/app_session.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {
const VyLogger& logger() {
  static const VyLogger instance = VyLog::getLogger();
  return instance;
}

OrvikWirelessSystem::LinkFactory& linkFactory() {
  static OrvikWirelessSystem::LinkFactory factory;
  return factory;
}

constexpr int kIdentityPasses = 5;
}  // namespace

OrvikWirelessSystem& OrvikWirelessSystem::instance() {
  return AppSession::current().single<OrvikWirelessSystem>([] { return new OrvikWirelessSystem(); });
}

OrvikWirelessSystem::OrvikWirelessSystem() = default;

OrvikWirelessSystem::~OrvikWirelessSystem() {
  _foundDevChannels.clear();
  if (_connection) _connection->close();
}

OrvikWirelessSystem::LinkFactory OrvikWirelessSystem::setLinkFactory(LinkFactory factory) {
  return std::exchange(linkFactory(), std::move(factory));
}

OrvikConnectSerial* OrvikWirelessSystem::_makeLink() {
  OrvikConnectSerial* link = linkFactory() ? linkFactory()(this) : new OrvikConnectSerial(this);
  connect(link, &OrvikConnectSerial::receivedError, this,
          [this, port = QPointer<OrvikConnectSerial>(link)](const QString& message) {
            _onReceivedError(message, port ? port->getName().value_or(QString()) : QString());
          });
  return link;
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
  // same flags and channel map would mix their results, so this one waits for the other to return.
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

  QPointer<OrvikConnectSerial> link = _makeLink();
  const QStringList ports = co_await OrvikConnectSerial::listConnectableAddress();
  if (!alive) co_return;
  bool kept = false;
  for (int i = 0; i < ports.size() && !_stopRequested; ++i) {
    const bool opened = co_await link->open(ports.at(i));
    if (!alive) co_return;
    if (!link) break;
    if (!opened) {
      if (!link->lastOpenError().isEmpty()) _scanOpenErrors << link->lastOpenError();
      continue;
    }

    co_await QCoro::sleepFor(200ms);
    if (!alive) co_return;
    if (!link) break;

    const bool remote = co_await _setAllRemoteControl(link.data(), true);
    if (!alive) co_return;
    if (!link) break;
    bool answered = false;
    if (remote) {
      answered = co_await _checkAllChannels(link, i, addresses);
      if (!alive) co_return;
      if (!link) break;
    }
    if (answered) {
      _connection = link;
      kept = true;
      break;
    }
    if (link->sendsOtherProtocol()) _scanOpenErrors << OrvikConnectSerial::otherProtocolText(ports.at(i));
    // Stopped (the program is ending) on a port that got the remote-control broadcast: whoever may be listening
    // there goes back to its own panel. Written, not awaited, so the stop is not held up.
    if (_stopRequested && link->canSend()) {
      co_await link->send(QStringLiteral("#00A0") + QChar(kEnding), 0);
      if (!alive) co_return;
      if (!link) break;
    }
    link->close();
  }
  if (!kept && link) link->deleteLater();

  if (!_stopRequested) _finishScanChannel(true);
  _scanTaskRunning = false;
  Q_EMIT scanTaskEnded();
}

QCoro::Task<bool> OrvikWirelessSystem::_checkAllChannels(QPointer<OrvikConnectSerial> link, int portIndex,
                                                         QList<int> addresses) {
  const QPointer<OrvikWirelessSystem> alive(this);
  bool answered = false;
  for (const int n : addresses) {
    if (_stopRequested || !link) break;
    // Something else talks on this port: the remaining addresses would only wait out their time-outs.
    if (link->sendsOtherProtocol()) break;
    auto channel = std::make_unique<OrvikChannel>(OrvikHelper::toStringAddress(n), link.data());

    const bool modelRead = co_await channel->readModel();
    if (!alive) co_return false;
    if (modelRead) {
      answered = true;
      logger().debug(QString::number(n) + QStringLiteral(" Model = ") + orvikModelName(channel->model));

      const bool identified = co_await _guaranteedGetFirmwareGrChFreq(channel.get());
      if (!alive) co_return false;
      if (identified) {
        logger().debug(QString::number(n) + QStringLiteral(" Frequency = ") + QString::number(channel->frequency) +
                       QStringLiteral(", Group = ") + QString::number(channel->group) + QStringLiteral(", Channel = ") +
                       QString::number(channel->channel));
        if (_stopRequested) {
          logger().info(QStringLiteral("checkAllChannels - stop requested"));
          co_return true;
        }
        // The first group's channel count takes a re-tune; it is left for when a screen needs it.
        const QPointer<OrvikChannel> entered = _didFoundDeviceChannel(std::move(channel));
        if (entered) {
          co_await entered->readMaxGroupOnly();
          if (!alive) co_return false;
        }
      }
    }

    if (!_stopRequested && link) {
      const double progress = (portIndex * 64 + n) / 64.0;
      Q_EMIT scanProgress(OrvikScanStatus{link->getName().value_or(QString()), progress});
    }
  }
  co_return answered;
}

QCoro::Task<bool> OrvikWirelessSystem::_guaranteedGetFirmwareGrChFreq(QPointer<OrvikChannel> channel) {
  bool firmware = false, groupChannel = false, frequency = false;
  for (int pass = 0; pass < kIdentityPasses; ++pass) {
    if (!channel) co_return false;
    if (!firmware) {
      const bool read = co_await channel->readFirmwareVersion();
      if (!channel) co_return false;
      firmware = read;
    }
    if (!groupChannel) {
      const bool read = co_await channel->readGroupAndChannel();
      if (!channel) co_return false;
      groupChannel = read;
    }
    if (!frequency) {
      const bool read = co_await channel->readFrequency();
      if (!channel) co_return false;
      frequency = read;
    }
    if (firmware && groupChannel && frequency) co_return true;
    // A port that failed answers nothing more; the remaining passes would only wait.
    if (!channel->canSend()) co_return false;
  }
  co_return false;
}

QPointer<OrvikChannel> OrvikWirelessSystem::_didFoundDeviceChannel(std::unique_ptr<OrvikChannel> channel) {
  const int address = channel->intAddress();
  logger().info(QStringLiteral("didFoundDeviceChannel : ") + QString::number(address));
  if (_stopRequested) return nullptr;
  QPointer<OrvikChannel> entered = channel.get();
  _foundDevChannels[address] = std::move(channel);
  Q_EMIT channelFound(entered.data());
  return entered;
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
}

bool OrvikWirelessSystem::clearScanResult() {
  logger().info(QStringLiteral("clearScanResult"));
  const bool hadLink = !_connection.isNull();
  if (OrvikConnectSerial* link = _connection.data()) {
    link->close();
    // Not deleted here: this may run inside the link's own error signal.
    link->deleteLater();
  }
  _connection = nullptr;
  _foundDevChannels.clear();
  return hadLink;
}

// ---- remote control -------------------------------------------------------------------------------------------

QCoro::Task<bool> OrvikWirelessSystem::_setAllRemoteControl(QPointer<OrvikConnect> link, bool on) {
  const QString state = OrvikHelper::boolText(on);
  if (!link) {
    logger().warning(QStringLiteral("setAllRemoteControl : ") + state + QStringLiteral(", no link"));
    co_return !on;
  }
  const QString frame = QStringLiteral("#00A") + (on ? u'1' : u'0') + QChar(kEnding);
  if (on) {
    const OrvikCommand cmd = co_await link->send(frame, 350, 200);
    if (cmd.status != OrvikCmdStatus::success) {
      logger().warning(QStringLiteral("setAllRemoteControl : ") + state + QStringLiteral(", Failed!"));
      co_return false;
    }
    logger().debug(QStringLiteral("setAllRemoteControl : ") + state + QStringLiteral(", OK"));
    co_return true;
  }
  logger().debug(QStringLiteral("setAllRemoteControl : ") + state);
  co_await link->send(frame, 350, 100);
  co_return true;
}

QCoro::Task<> OrvikWirelessSystem::setAllRemoteControl(bool on) {
  if (!_connection) {
    logger().warning(QStringLiteral("setAllRemoteControl : ") + OrvikHelper::boolText(on) +
                     QStringLiteral(" - no connection"));
    co_return;
  }
  co_await _setAllRemoteControl(_connection.data(), on);
}

// ---- lookups --------------------------------------------------------------------------------------------------

QPointer<OrvikChannel> OrvikWirelessSystem::getChannel(int address) const {
  const auto found = _foundDevChannels.find(address);
  if (found == _foundDevChannels.end() || !found->second->connectionRef) return nullptr;
  return found->second.get();
}

QList<int> OrvikWirelessSystem::getFoundAddressList() const {
  QList<int> addresses;
  for (const auto& [address, channel] : _foundDevChannels) addresses << address;
  return addresses;
}

QList<QPointer<OrvikChannel>> OrvikWirelessSystem::getFoundChannelList() const {
  QList<QPointer<OrvikChannel>> channels;
  for (const auto& [address, channel] : _foundDevChannels) channels << QPointer<OrvikChannel>(channel.get());
  return channels;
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
  error.message = _connection ? _connection->getName().value_or(QString()) : portName;
  if (error.message.isEmpty()) error.message = QStringLiteral("USB <--> Serial");
  Q_EMIT errorReceived(error);
}

void OrvikWirelessSystem::dispose() {
  clearScanResult();
  cancelErrorListener();
  logger().info(QStringLiteral("dispose"));
}
