#include "orvik_connect/orvik_connect.h"

#include "orvik_connect/orvik_completer.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <chrono>
#include <limits>
#include <vector>
#include <utility>

namespace {
// More owed replies than addresses on a bus means a line that answers nothing; the oldest go first.
constexpr size_t kMaxOwedReplies = 100;
// Bytes kept after the last CR to see a frame torn across chunks; no reply is longer.
constexpr qsizetype kMaxTailBytes = 64;
}  // namespace

OrvikConnect::OrvikConnect(QObject* parent) : QObject(parent) { _clock.start(); }

// Transactions still queued or in flight resume from the event loop after this and return on their own.
OrvikConnect::~OrvikConnect() = default;

qint64 OrvikConnect::_takeSequence() {
  const qint64 taken = _sequenceCounter;
  if (++_sequenceCounter == std::numeric_limits<qint64>::max()) _sequenceCounter = 0;
  return taken;
}

QCoro::Task<OrvikCommand> OrvikConnect::send(QString command, qint64 timeout, qint64 delay, OrvikReplyCheck accepts) {
  OrvikCommand record(std::move(command), timeout);
  record.accepts = std::move(accepts);
  record.sequence = _takeSequence();  // before the lock, so numbers follow the order of the calls

  // Every suspension below may outlive this object.
  const QPointer<OrvikConnect> alive(this);
  const bool locked = co_await _lock.lock();
  if (!locked || !alive) co_return record;
  // A late reply that comes before this frame is written cannot be taken for this one's.
  if (!record.isBroadcast) {
    co_await _awaitOwedReplies(record.address());
    if (!alive) co_return record;
  }

  _currentCommand = &record;
  // Armed before the write: a reply that comes while innerSend is suspended is remembered.
  OrvikCompleter completer;
  if (record.timeout >= 1) record.completer = &completer;

  const bool written = co_await innerSend(record);
  if (!alive) {
    record.completer = nullptr;
    co_return record;
  }

  if (written) {
    if (record.timeout < 1) {
      record.status = OrvikCmdStatus::success;
    } else {
      const bool replied = co_await completer.wait(std::chrono::milliseconds(record.timeout));
      record.completer = nullptr;
      if (replied) {
        record.status = OrvikCmdStatus::success;
      } else {
        record.status = OrvikCmdStatus::timeout;
        // Half a reply is no reply: nobody may parse it.
        record.recvData.clear();
        // Its reply may still come, and must not be taken for the next command's.
        if (alive && !record.isBroadcast) {
          if (_owed.size() >= kMaxOwedReplies) _owed.pop_front();
          _owed.push_back({record.address(), record.accepts, _clock.elapsed() + kLateReplyWindowMs});
        }
        logger().debug(u'[' + QString::number(record.sequence) + QStringLiteral(":send] no reply within ") +
                       QString::number(record.timeout) + QStringLiteral(" ms"));
      }
      if (!alive) co_return record;
    }
    _lateReplies += record.dropped();
    // The match ends with the wait: whatever comes during the pause or later is a late reply.
    if (_currentCommand == &record) _currentCommand = nullptr;

    // Receivers need a pause after commands that make them re-tune or store settings.
    if (delay > 0) {
      logger().debug(QStringLiteral("[send] delayed ") + QString::number(delay) + QStringLiteral(" ms..."));
      co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
      if (!alive) co_return record;
    }
  }

  record.completer = nullptr;
  if (_currentCommand == &record) _currentCommand = nullptr;
  _lock.unlock();
  co_return record;
}

void OrvikConnect::_pruneOwed() const {
  const qint64 now = _clock.elapsed();
  while (!_owed.empty() && _owed.front().expiresMs <= now) _owed.pop_front();
}

int OrvikConnect::owedReplies() const {
  _pruneOwed();
  return int(_owed.size());
}

QCoro::Task<> OrvikConnect::_awaitOwedReplies(QString address) {
  const QPointer<OrvikConnect> alive(this);
  QElapsedTimer waited;
  waited.start();
  const auto owedHere = [this, &address] {
    _pruneOwed();
    return std::any_of(_owed.begin(), _owed.end(),
                       [&address](const OwedReply& o) { return o.address == address && !o.waitedFor; });
  };
  // In short steps, so a reply that comes at once lets the command go at once.
  while (owedHere() && waited.elapsed() < kLateReplyGraceMs) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (!alive) co_return;
  }
  // Waited for once: a reply that never comes holds up one command, not every one until the window ends.
  for (OwedReply& o : _owed)
    if (o.address == address) o.waitedFor = true;
}

bool OrvikConnect::_takesOwedReplies(const QByteArray& bytes) {
  QByteArray text = _tail + bytes;
  const qsizetype lastEnd = text.lastIndexOf(char(kEnding));
  if (lastEnd < 0) {
    _tail = text.size() > kMaxTailBytes ? QByteArray() : text;
    return false;
  }
  _tail = text.size() - lastEnd - 1 > kMaxTailBytes ? QByteArray() : text.mid(lastEnd + 1);
  _pruneOwed();
  if (_owed.empty()) return false;

  QStringList frames;
  std::vector<size_t> settled;  // positions in _owed; each owed reply is settled by one frame at most
  qsizetype from = 0;
  for (qsizetype end = text.indexOf(char(kEnding)); end >= 0; from = end + 1, end = text.indexOf(char(kEnding), from)) {
    const qsizetype start = text.lastIndexOf(char(kStarting), end);
    if (start < from) continue;
    const QString frame = OrvikCommand::fromBytes(text.mid(start, end - start));
    if (frame.size() <= 2) continue;
    frames << frame;
    const QStringView address = QStringView(frame).mid(1, 2);
    for (size_t i = 0; i < _owed.size(); ++i) {
      const OwedReply& owed = _owed[i];
      if (owed.address != address || std::find(settled.begin(), settled.end(), i) != settled.end()) continue;
      if (owed.accepts && !owed.accepts(frame)) continue;
      settled.push_back(i);
      break;
    }
  }
  if (settled.empty()) return false;
  // One frame alone may be the waiting command's own reply: nothing tells them apart, so it is left to that
  // command. Together with others it is a late reply, and the chunk goes.
  if (frames.size() == 1 && _currentCommand && !_currentCommand->isBroadcast &&
      QStringView(frames.front()).mid(1, 2) == _currentCommand->address())
    return false;

  std::sort(settled.begin(), settled.end(), std::greater<>());
  for (const size_t i : settled) _owed.erase(_owed.begin() + qsizetype(i));
  _lateReplies += qint64(frames.size());
  _tail.clear();
  logger().debug(QStringLiteral("[received] late reply of a timed-out command, dropped with its chunk (") +
                 QString::number(_lateReplies) + QStringLiteral(" late so far)"));
  return true;
}

void OrvikConnect::onReceivedData(const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  logger().debug(QStringLiteral("[received] ") + QString::number(bytes.size()) + QStringLiteral(" bytes : ") +
                 OrvikCommand::toHexString(bytes));
  // Checked whether a transaction waits or not, so a late reply settles what is owed either way.
  if (_takesOwedReplies(bytes)) return;
  if (!_currentCommand) {
    // A late reply, or data nobody asked for. Counted once, by the chunk that ends it.
    if (bytes.contains(char(kEnding))) {
      ++_lateReplies;
      logger().debug(QStringLiteral("[received] dropped, no transaction waits (") + QString::number(_lateReplies) +
                     QStringLiteral(" late so far)"));
    }
    return;
  }

  if (_currentCommand->handleRecvData(bytes)) {
    OrvikCommand* done = std::exchange(_currentCommand, nullptr);
    if (done->completer) done->completer->complete();
  }
}
