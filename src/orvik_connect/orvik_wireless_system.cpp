#include "orvik_connect/orvik_wireless_system.h"

#include "orvik_connect/orvik_helper.h"
#include "utils/app_session.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <utility>

namespace {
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
  for (const QPointer<OrvikLine>& line : _probing) delete line.data();
}

OrvikWirelessSystem::LinkFactory OrvikWirelessSystem::setLinkFactory(LinkFactory factory) {
  return std::exchange(linkFactory(), std::move(factory));
}

OrvikLine* OrvikWirelessSystem::_makeLine(int index) {
  OrvikConnectSerial* link = linkFactory() ? linkFactory()(this) : new OrvikConnectSerial(this);
  auto* line = new OrvikLine(index, link, this);
  connect(link, &OrvikConnectSerial::receivedError, this,
          [this, port = QPointer<OrvikConnectSerial>(link), owner = QPointer<OrvikLine>(line)](const QString& message) {
            _onReceivedError(message, port ? port->getName().value_or(QString()) : QString(),
                             owner ? owner->index() : -1);
          });
  connect(line, &OrvikLine::channelFound, this, &OrvikWirelessSystem::channelFound);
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
  _labelledLines = 0;
  logger().info(QStringLiteral("startScanChannel"));

  const QStringList ports = co_await OrvikConnectSerial::listConnectableAddress();
  if (!alive) co_return;
  if (_maxLines <= 1)
    co_await _scanInTurn(ports, std::move(addresses));
  else
    co_await _scanAtOnce(ports, std::move(addresses));
  if (!alive) co_return;

  if (!_stopRequested) _finishScanChannel(true);
  _scanTaskRunning = false;
  Q_EMIT scanTaskEnded();
}

// One line object tries the ports in turn, as its link opens each; it is kept at the first port that answers.
QCoro::Task<> OrvikWirelessSystem::_scanInTurn(QStringList ports, QList<int> addresses) {
  const QPointer<OrvikWirelessSystem> alive(this);
  const QPointer<OrvikLine> line = _makeLine(0);
  connect(line, &OrvikLine::scanProgress, this, &OrvikWirelessSystem::scanProgress);
  _probing = {line};
  bool kept = false;
  for (int i = 0; i < ports.size() && !_stopRequested && line; ++i) {
    const OrvikLine::Probe probe = co_await line->probe(ports.at(i), i, addresses);
    if (!alive) co_return;
    if (!line) break;
    if (probe.answered) {
      _lines.push_back(line);
      _labelledLines = 1;
      kept = true;
      _countLines();
      break;
    }
    if (!probe.whyNot.isEmpty()) _scanOpenErrors << probe.whyNot;
  }
  _probing.clear();
  if (!kept && line) line->deleteLater();
}

// Every port at once, in three steps, so that a line's label follows the port list and not whichever port answered
// first, and is known before the line's first channel is announced:
// 1. each port opens and gets the remote-control broadcast; a port whose receivers acknowledge it is a line;
// 2. indices go to those ports in the order of the list, up to the most lines allowed; the others are released;
// 3. each line reads its addresses. A line where no address answered is released too (its label stays unused).
QCoro::Task<> OrvikWirelessSystem::_scanAtOnce(QStringList ports, QList<int> addresses) {
  const QPointer<OrvikWirelessSystem> alive(this);
  std::vector<QPointer<OrvikLine>> tried;
  std::vector<QCoro::Task<OrvikLine::Probe>> opening;
  for (const QString& port : ports) {
    OrvikLine* line = _makeLine(-1);
    tried.emplace_back(line);
    opening.push_back(line->open(port));
  }
  _probing = tried;
  std::vector<OrvikLine::Probe> opened;
  for (QCoro::Task<OrvikLine::Probe>& task : opening) {
    opened.push_back(co_await std::move(task));
    if (!alive) co_return;
  }

  std::vector<QCoro::Task<>> releasing;
  std::vector<QPointer<OrvikLine>> reading;
  for (size_t i = 0; i < tried.size(); ++i) {
    OrvikLine* line = tried[i];
    if (!line) continue;
    if (opened[i].answered && int(reading.size()) < _maxLines && !_stopRequested) {
      line->setIndex(int(reading.size()));
      reading.emplace_back(line);
      continue;
    }
    if (!opened[i].whyNot.isEmpty()) _scanOpenErrors << opened[i].whyNot;
    // Stopped (the program is ending): whoever may have heard the broadcast there goes back to its own panel, as
    // when the ports are tried in turn.
    if (opened[i].opened) releasing.push_back(line->release(opened[i].answered || _stopRequested));
  }
  _probing = reading;
  _labelledLines = int(reading.size());
  _countLines();

  // Progress: the mean of the lines' shares, with the ports still being read as its name.
  double lastShare = 0;
  for (const int n : addresses) lastShare = qMax(lastShare, n / 64.0);
  std::vector<double> shares(reading.size(), 0.0);
  QObject progressContext;
  for (size_t i = 0; i < reading.size(); ++i) {
    connect(reading[i], &OrvikLine::scanProgress, &progressContext, [&, i](const OrvikScanStatus& status) {
      shares[i] = status.progress;
      QStringList busy;
      double sum = 0;
      for (size_t k = 0; k < reading.size(); ++k) {
        sum += shares[k];
        if (shares[k] < lastShare && reading[k]) busy << reading[k]->portName();
      }
      Q_EMIT scanProgress(OrvikScanStatus{busy.isEmpty() ? status.portName : busy.join(QStringLiteral(", ")),
                                          sum / double(reading.size())});
    });
  }

  std::vector<QCoro::Task<bool>> reads;
  for (const QPointer<OrvikLine>& line : reading) reads.push_back(line->readChannels(0, addresses));
  for (size_t i = 0; i < reads.size(); ++i) {
    const bool answered = co_await std::move(reads[i]);
    if (!alive) co_return;
    OrvikLine* line = reading[i];
    if (!line) continue;
    if (answered) {
      _lines.emplace_back(line);
    } else {
      if (line->link() && line->link()->sendsOtherProtocol())
        _scanOpenErrors << OrvikConnectSerial::otherProtocolText(line->portName());
      releasing.push_back(line->release(true));
    }
  }
  _probing.clear();
  _countLines();
  for (QCoro::Task<>& task : releasing) {
    co_await std::move(task);
    if (!alive) co_return;
  }
  for (const QPointer<OrvikLine>& line : tried) {
    const bool kept = std::any_of(_lines.begin(), _lines.end(), [&](const QPointer<OrvikLine>& k) { return k == line; });
    if (line && !kept) line->deleteLater();
  }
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
  for (const QPointer<OrvikLine>& line : _probing)
    if (line) line->stop();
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
  // A clear during a scan forgets what the scan found so far; the ports it tries stay open.
  for (const QPointer<OrvikLine>& line : _probing)
    if (line) line->forgetChannels();
  _countLines();
  return hadLink;
}

bool OrvikWirelessSystem::clearLine(int index) {
  const auto found = std::find_if(_lines.begin(), _lines.end(),
                                  [index](const QPointer<OrvikLine>& line) { return line && line->index() == index; });
  if (found == _lines.end()) return false;
  logger().info(QStringLiteral("clearLine ") + (*found)->label());
  (*found)->close();
  // Not deleted here: this may run inside the line's link's own error signal.
  (*found)->deleteLater();
  _lines.erase(found);
  _countLines();
  return true;
}

// ---- remote control -------------------------------------------------------------------------------------------

QCoro::Task<> OrvikWirelessSystem::setAllRemoteControl(bool on) {
  const QList<OrvikLine*> open = lines();
  if (open.isEmpty()) {
    logger().warning(QStringLiteral("setAllRemoteControl : ") + OrvikHelper::boolText(on) +
                     QStringLiteral(" - no connection"));
    co_return;
  }
  std::vector<QCoro::Task<bool>> sends;
  for (OrvikLine* line : open) sends.push_back(OrvikLine::broadcastRemoteControl(line->link(), on));
  for (QCoro::Task<bool>& send : sends) co_await std::move(send);
}

// ---- lookups --------------------------------------------------------------------------------------------------

QList<OrvikLine*> OrvikWirelessSystem::lines() const {
  QList<OrvikLine*> open;
  for (const QPointer<OrvikLine>& line : _lines)
    if (line) open << line.data();
  return open;
}

OrvikLine* OrvikWirelessSystem::line(int index) const {
  for (const QPointer<OrvikLine>& line : _lines)
    if (line && line->index() == index) return line.data();
  return nullptr;
}

OrvikConnectSerial* OrvikWirelessSystem::connection() const {
  const QList<OrvikLine*> open = lines();
  return open.isEmpty() ? nullptr : open.first()->link();
}

QList<OrvikLine*> OrvikWirelessSystem::_linesWithChannels() const {
  QList<OrvikLine*> found = lines();
  for (const QPointer<OrvikLine>& line : _probing)
    if (line && !found.contains(line.data())) found << line.data();
  return found;
}

void OrvikWirelessSystem::_countLines() {
  QList<int> indices;
  for (const OrvikLine* line : _linesWithChannels())
    if (line->index() >= 0) indices << line->index();
  std::sort(indices.begin(), indices.end());
  if (indices == _lineIndices) return;
  _lineIndices = indices;
  Q_EMIT linesChanged();
}

// Holders, screens and every run look channels up: walk the lines without building a list.
QPointer<OrvikChannel> OrvikWirelessSystem::getChannel(ChannelId id) const {
  for (const QPointer<OrvikLine>& line : _lines)
    if (line && line->index() == id.line) return line->channel(id.address);
  for (const QPointer<OrvikLine>& line : _probing)
    if (line && line->index() == id.line) return line->channel(id.address);
  return nullptr;
}

QList<ChannelId> OrvikWirelessSystem::getFoundChannelIds() const {
  QList<ChannelId> ids;
  for (OrvikLine* line : _linesWithChannels())
    for (const int address : line->addresses()) ids << ChannelId(line->index(), address);
  std::sort(ids.begin(), ids.end());
  return ids;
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

void OrvikWirelessSystem::_onReceivedError(const QString& message, const QString& portName, int line) {
  logger().error(QStringLiteral("onReceivedError: ") + message);
  OrvikError error;
  error.code = 1;
  error.line = line;
  error.message = portName;
  if (error.message.isEmpty())
    if (const OrvikConnectSerial* kept = connection()) error.message = kept->getName().value_or(QString());
  if (error.message.isEmpty()) error.message = QStringLiteral("USB <--> Serial");
  Q_EMIT errorReceived(error);
}

void OrvikWirelessSystem::dispose() {
  clearScanResult();
  cancelErrorListener();
  logger().info(QStringLiteral("dispose"));
}
