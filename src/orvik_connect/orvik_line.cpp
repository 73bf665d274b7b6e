/*
 * Searches one port for receivers and keeps the ones it can identify. probe() opens the port,
 * switches remote control on by broadcast and, when something replies, tries the given addresses
 * one after the other: model first, then identity; an identified channel is stored under its
 * address and announced by channelFound(). A port on which no model could be read is closed again.
 * This object, its link or a channel may be deleted during an await, so the coroutines hold
 * QPointers and test them before going on. _stopRequested ends the scan between steps.
 */
#include "orvik_connect/orvik_line.h"

#include "orvik_connect/orvik_helper.h"
#include "utils/channel_id.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr int kIdentityPasses = 5;
}  // namespace

OrvikLine::OrvikLine(int index, OrvikConnectSerial* link, QObject* parent)
    : QObject(parent), _index(index), _link(link) {
  // The line becomes the link's parent, so Qt deletes the link along with it.
  if (link) link->setParent(this);
}

OrvikLine::~OrvikLine() {
  // The channels were built with a pointer to the link, so they go first.
  _channels.clear();
  if (_link) _link->close();
}

QString OrvikLine::label() const { return _index < 0 ? QString() : ChannelId::lineLabel(_index); }

QString OrvikLine::portName() const { return _link ? _link->getName().value_or(QString()) : QString(); }

// ---- probe ----------------------------------------------------------------------------------------------------

QCoro::Task<OrvikLine::Probe> OrvikLine::probe(QString port, int portIndex, QList<int> addresses) {
  const QPointer<OrvikLine> alive(this);
  const Probe opened = co_await open(port);
  if (!alive || !_link) co_return Probe{};
  if (!opened.opened) co_return opened;
  Probe result = opened;
  if (opened.answered) {
    // The meaning changes here: after open() this says that the broadcast got a reply, from now on
    // that at least one address gave its model.
    result.answered = co_await readChannels(portIndex, std::move(addresses));
    if (!alive || !_link) co_return Probe{};
  }
  if (result.answered) co_return result;

  // Asked before release(), because closing the port removes the reader whose byte counts this
  // needs.
  if (result.whyNot.isEmpty() && _link->sendsOtherProtocol()) result.whyNot = OrvikConnectSerial::otherProtocolText(port);
  // Stopped (the program is ending) on a port that got the remote-control broadcast: whoever may be listening
  // there goes back to its own panel.
  co_await release(_stopRequested);
  if (!alive) co_return Probe{};
  co_return result;
}

QCoro::Task<OrvikLine::Probe> OrvikLine::open(QString port) {
  const QPointer<OrvikLine> alive(this);
  Probe result;
  if (!_link) co_return result;
  const bool opened = co_await _link->open(port);
  if (!alive || !_link) co_return Probe{};
  if (!opened) {
    result.whyNot = _link->lastOpenError();
    co_return result;
  }
  result.opened = true;

  co_await QCoro::sleepFor(200ms);
  if (!alive || !_link) co_return Probe{};

  // Without a reply to this broadcast probe() tries no address at all, so a silent port does not
  // cost one time-out after another.
  result.answered = co_await broadcastRemoteControl(_link.data(), true);
  if (!alive || !_link) co_return Probe{};
  if (!result.answered && _link->sendsOtherProtocol()) result.whyNot = OrvikConnectSerial::otherProtocolText(port);
  co_return result;
}

QCoro::Task<> OrvikLine::release(bool heardRemoteControl) {
  const QPointer<OrvikLine> alive(this);
  // Written, not awaited, so the release is not held up.
  if (heardRemoteControl && _link && _link->canSend()) {
    // A time-out of 0 makes send() return once the frame is written. It is still awaited, because
    // closing the port first would leave the frame unsent.
    co_await _link->send(QStringLiteral("#00A0") + QChar(kEnding), 0);
    if (!alive) co_return;
  }
  if (_link) _link->close();
}

QCoro::Task<bool> OrvikLine::readChannels(int portIndex, QList<int> addresses) {
  const QPointer<OrvikLine> alive(this);
  bool answered = false;
  for (const int n : addresses) {
    if (_stopRequested || !_link) break;
    // Something else talks on this port: the remaining addresses would only wait out their time-outs.
    if (_link->sendsOtherProtocol()) break;
    // Owned by this loop pass until _keep() takes it; a channel that is not identified is
    // destroyed at the end of the pass.
    auto channel = std::make_unique<OrvikChannel>(OrvikHelper::toStringAddress(n), _link.data());
    channel->line = _index;

    const bool modelRead = co_await channel->readModel();
    if (!alive) co_return false;
    if (modelRead) {
      // One model is enough for the port to count as answering, even when the identification below
      // fails.
      answered = true;
      logger().debug(QString::number(n) + QStringLiteral(" Model = ") + orvikModelName(channel->model));

      const bool identified = co_await _identify(channel.get());
      if (!alive) co_return false;
      if (identified) {
        logger().debug(QString::number(n) + QStringLiteral(" Frequency = ") + QString::number(channel->frequency) +
                    QStringLiteral(", Group = ") + QString::number(channel->group) + QStringLiteral(", Channel = ") +
                    QString::number(channel->channel));
        // A stop that came during the identification: the channel is not entered, but the port
        // still counts as answering.
        if (_stopRequested) {
          logger().info(QStringLiteral("checkAllChannels - stop requested"));
          co_return true;
        }
        // The first group's channel count takes a re-tune; it is left for when a screen needs it.
        const QPointer<OrvikChannel> entered = _keep(std::move(channel));
        // Null when a stop was requested or when a slot of channelFound() deleted the channel.
        if (entered) {
          co_await entered->readMaxGroupOnly();
          if (!alive) co_return false;
        }
      }
    }

    if (!_stopRequested && _link) {
      // For addresses below 64 the whole part is the port and the fraction the address: port 1 at
      // address 16 gives (64 + 16) / 64 = 1.25. Silent addresses count too.
      const double progress = (portIndex * 64 + n) / 64.0;
      Q_EMIT scanProgress(OrvikScanStatus{portName(), progress});
    }
  }
  co_return answered;
}

// Firmware, group/channel and frequency, each until it reads, in up to five passes.
QCoro::Task<bool> OrvikLine::_identify(QPointer<OrvikChannel> channel) {
  // What has been read is not asked for again: if only the frequency fails in the first pass, the
  // second pass reads only the frequency.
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
  // Five passes did not bring all three values; readChannels() then drops the channel.
  co_return false;
}

QPointer<OrvikChannel> OrvikLine::_keep(std::unique_ptr<OrvikChannel> channel) {
  const int address = channel->intAddress();
  logger().info(QStringLiteral("didFoundDeviceChannel : ") + QString::number(address));
  if (_stopRequested) return nullptr;
  // Taken before the move below, which leaves the parameter empty.
  QPointer<OrvikChannel> entered = channel.get();
  // A channel already stored under this address is destroyed and replaced. The new one is stored
  // before the signal, so a slot can already find it in the map.
  _channels[address] = std::move(channel);
  Q_EMIT channelFound(entered.data());
  return entered;
}

// ---- remote control -------------------------------------------------------------------------------------------

QCoro::Task<bool> OrvikLine::broadcastRemoteControl(QPointer<OrvikConnect> link, bool on) {
  const QString state = OrvikHelper::boolText(on);
  if (!link) {
    logger().warning(QStringLiteral("setAllRemoteControl : ") + state + QStringLiteral(", no link"));
    // Without a link, switching off counts as done and switching on as failed.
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
  // The outcome is not looked at: switching off is reported as done even when no reply comes
  // within the 350 ms.
  co_await link->send(frame, 350, 100);
  co_return true;
}

// ---- lookups and life -----------------------------------------------------------------------------------------

QPointer<OrvikChannel> OrvikLine::channel(int address) const {
  const auto found = _channels.find(address);
  // A stored channel whose connectionRef is not set is treated as absent here, while channels()
  // still lists it.
  if (found == _channels.end() || !found->second->connectionRef) return nullptr;
  return found->second.get();
}

QList<int> OrvikLine::addresses() const {
  QList<int> list;
  for (const auto& [address, channel] : _channels) list << address;
  return list;
}

// The callers get no ownership: a pointer in the list turns null when its channel is destroyed.
QList<QPointer<OrvikChannel>> OrvikLine::channels() const {
  QList<QPointer<OrvikChannel>> list;
  for (const auto& [address, channel] : _channels) list << QPointer<OrvikChannel>(channel.get());
  return list;
}

void OrvikLine::close() {
  // Only the port is closed; the link object stays, so open() can be called again.
  if (_link) _link->close();
  forgetChannels();
}
