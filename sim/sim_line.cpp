#include "sim_line.h"

#include "sim_log.h"

#include <algorithm>
#include <utility>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first place where a request starts: "%" or "#", two digits, a command letter.
qsizetype frameStart(QByteArrayView line) {
  for (qsizetype i = 0; i + 3 < line.size(); ++i) {
    if ((line[i] == '%' || line[i] == '#') && isDigit(line[i + 1]) && isDigit(line[i + 2]) && line[i + 3] >= 'A' &&
        line[i + 3] <= 'Z')
      return i;
  }
  return -1;
}

// What noise on an RS-485 line tends to look like; never "$" or CR, which would read as a frame boundary.
constexpr char kNoise[] = {'\x00', '\xFF', '\xFE', '\x80', '\x7F', '\x01', '\x11', '\x13', 'x', '~'};

}  // namespace

SimLine::SimLine(SimEngine engine, SimTiming timing, SimFaults faults, uint64_t seed)
    : _engine(std::move(engine)), _timing(timing), _faults(faults), _random(seed) {}

bool SimLine::_chance(double share) {
  if (share <= 0) return false;
  if (share >= 1) return true;
  return std::uniform_real_distribution<double>(0.0, 1.0)(_random) < share;
}

void SimLine::receive(QByteArrayView bytes, int64_t nowUs) {
  _partial.append(bytes);
  qsizetype cr;
  while ((cr = _partial.indexOf('\r')) >= 0) {
    _handleLine(QByteArrayView(_partial).first(cr), nowUs);
    _partial.remove(0, cr + 1);
  }
  if (_partial.size() > kMaxFrameBytes) _partial.remove(0, _partial.size() - kMaxFrameBytes);
}

void SimLine::_handleLine(QByteArrayView line, int64_t nowUs) {
  const qsizetype start = frameStart(line);
  if (start < 0) return;
  const QByteArrayView frame = line.sliced(start);
  ++_stats.frames;
  _received.push_back({nowUs, frame.toByteArray()});
  if (_received.size() > kFrameRecordSize) _received.pop_front();
  if (_frameHook) _frameHook(frame, _engine);
  std::optional<QByteArray> reply = _engine.handleFrame(frame, nowUs / 1000);
  qCDebug(lcSim, "<- %s  -> %s", frame.toByteArray().constData(), reply ? reply->trimmed().constData() : "(no reply)");
  if (!reply) return;
  ++_stats.replies;
  if (_chance(_faults.dropShare)) {
    ++_stats.dropped;
    return;
  }
  if (reply->size() > 2 && _chance(_faults.garbleShare)) {
    // One byte between "$" and CR goes wrong, so the frame still looks like a frame.
    const qsizetype at = std::uniform_int_distribution<qsizetype>(1, reply->size() - 2)(_random);
    char bad;
    do {
      bad = char(std::uniform_int_distribution<int>(0x21, 0x7E)(_random));
    } while (bad == '$' || bad == (*reply)[at]);
    (*reply)[at] = bad;
    ++_stats.garbled;
  }
  if (_chance(_faults.strayShare)) {
    const int count = std::uniform_int_distribution<int>(1, 3)(_random);
    QByteArray noise;
    for (int i = 0; i < count; ++i)
      noise += kNoise[std::uniform_int_distribution<int>(0, int(sizeof kNoise) - 1)(_random)];
    reply->prepend(noise);
    ++_stats.stray;
  }
  if (_faults.heldLetters.contains(frame[3])) {
    _held += *reply;
    return;
  }
  if (!_held.isEmpty()) _releaseHeld(frame.size() + 1, nowUs);
  if (_faults.lateUs > 0 && _faults.lateLetters.contains(frame[3])) {
    ++_stats.late;
    _scheduleLate(*reply, frame.size() + 1, nowUs);
    return;
  }
  _schedule(*reply, frame.size() + 1, nowUs);
}

void SimLine::_releaseHeld(qsizetype requestBytes, int64_t nowUs) {
  _stats.held += int(_held.count('\r'));
  const int64_t requestEnd = nowUs + (_timing.byteTiming ? SimTiming::wireUs(requestBytes) : 0);
  const int64_t at = std::max(requestEnd, _lineFreeUs);
  // One piece, so the console reads them together; the receiver then thinks before it answers the new request.
  _lineFreeUs = at + (_timing.byteTiming ? SimTiming::wireUs(_held.size()) : 0) + _timing.latencyUs;
  _insert({at, std::exchange(_held, {})});
}

void SimLine::_scheduleLate(const QByteArray& bytes, qsizetype requestBytes, int64_t nowUs) {
  const int64_t requestEnd = nowUs + (_timing.byteTiming ? SimTiming::wireUs(requestBytes) : 0);
  const int64_t start = requestEnd + _timing.latencyUs + _faults.lateUs;
  if (!_timing.byteTiming) {
    _insert({start, bytes});
    return;
  }
  for (qsizetype sent = 0; sent < bytes.size();) {
    const qsizetype n = std::min<qsizetype>(SimTiming::kPacketBytes, bytes.size() - sent);
    sent += n;
    _insert({start + SimTiming::wireUs(sent), bytes.sliced(sent - n, n)});
  }
}

void SimLine::_schedule(QByteArray bytes, qsizetype requestBytes, int64_t nowUs) {
  // The reply starts once the request has crossed the wire and the receiver has thought, and never over the end
  // of an earlier reply: the bus carries one talker at a time.
  const int64_t requestEnd = nowUs + (_timing.byteTiming ? SimTiming::wireUs(requestBytes) : 0);
  const int64_t start = std::max(requestEnd + _timing.latencyUs, _lineFreeUs);
  if (!_timing.byteTiming) {
    _insert({start, std::move(bytes)});
    _lineFreeUs = start;
    return;
  }
  for (qsizetype sent = 0; sent < bytes.size();) {
    const qsizetype n = std::min<qsizetype>(SimTiming::kPacketBytes, bytes.size() - sent);
    sent += n;
    _lineFreeUs = start + SimTiming::wireUs(sent);
    _insert({_lineFreeUs, bytes.sliced(sent - n, n)});
  }
}

// In order of time: a late reply already waiting must not hold up one that is due before it.
void SimLine::_insert(Chunk chunk) {
  const auto at = std::upper_bound(_pending.begin(), _pending.end(), chunk.dueUs,
                                   [](int64_t due, const Chunk& c) { return due < c.dueUs; });
  _pending.insert(at, std::move(chunk));
}

QByteArray SimLine::takeDue(int64_t nowUs) {
  QByteArray out;
  while (!_pending.empty() && _pending.front().dueUs <= nowUs) {
    out += _pending.front().bytes;
    _pending.pop_front();
  }
  return out;
}

std::optional<int64_t> SimLine::nextDueUs() const {
  if (_pending.empty()) return std::nullopt;
  return _pending.front().dueUs;
}
