#pragma once

#include "sim_engine.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>

// How long things take on the line.
struct SimTiming {
  bool byteTiming = true;    // bytes travel at 115200 baud, 8N1: one every 86.8 us
  int64_t latencyUs = 3000;  // the receiver's think time between the end of a request and its reply

  static constexpr int kBaud = 115200;
  static constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
  // A USB adapter hands bytes over in packets about every millisecond; this many bytes take about that long.
  static constexpr int kPacketBytes = 11;
  static int64_t wireUs(qsizetype bytes) { return (int64_t(bytes) * kBitsPerByte * 1000000 + kBaud / 2) / kBaud; }
};

// Trouble on the line, each a share of the replies (0..1).
struct SimFaults {
  double dropShare = 0;    // the reply never arrives
  double garbleShare = 0;  // one byte of the reply arrives wrong
  double strayShare = 0;   // line noise arrives just before the reply
  // Replies to these command letters come this much later than they would (a receiver that is slow to answer).
  // They do not hold up the replies of others: a late reply lands between them.
  QByteArray lateLetters;
  int64_t lateUs = 0;
  // Replies to these command letters are held back (their commands time out) and handed over all together, in one
  // piece, when the next request of another letter arrives: stale replies the console finds while that one waits
  // for its own, which follows them after the usual latency.
  QByteArray heldLetters;
};

// The rack as seen from the serial line: request bytes in, reply bytes out, each due at the time it would have
// crossed the wire. No I/O here; the pseudo-terminal server moves the bytes.
class SimLine {
 public:
  // A frame the console sent, as the rack read it (without the CR), and when its CR arrived.
  struct ReceivedFrame {
    int64_t atUs;
    QByteArray frame;
  };
  struct Stats {
    int frames = 0;
    int replies = 0;
    int dropped = 0;
    int garbled = 0;
    int stray = 0;
    int late = 0;
    int held = 0;  // replies held back, counted when handed over
  };

  SimLine(SimEngine engine, SimTiming timing, SimFaults faults = {}, uint64_t seed = 1);

  // Bytes the console wrote, read at `nowUs`. A frame may be torn over several calls or share one with others.
  void receive(QByteArrayView bytes, int64_t nowUs);
  // Every byte due by `nowUs`, in order.
  QByteArray takeDue(int64_t nowUs);
  std::optional<int64_t> nextDueUs() const;
  bool hasPending() const { return !_pending.empty(); }

  SimEngine& engine() { return _engine; }
  const SimEngine& engine() const { return _engine; }
  void setFaults(const SimFaults& faults) { _faults = faults; }
  void setTiming(const SimTiming& timing) { _timing = timing; }
  // Sees every frame before the engine handles it.
  void setFrameHook(std::function<void(QByteArrayView, SimEngine&)> hook) { _frameHook = std::move(hook); }
  const Stats& stats() const { return _stats; }
  // The latest frames received, oldest first; the record keeps at most kFrameRecordSize of them.
  const std::deque<ReceivedFrame>& receivedFrames() const { return _received; }
  static constexpr size_t kFrameRecordSize = 100000;

  // Bytes kept while waiting for a CR; anything older is noise, not the start of a frame.
  static constexpr qsizetype kMaxFrameBytes = 256;

 private:
  struct Chunk {
    int64_t dueUs;
    QByteArray bytes;
  };

  void _handleLine(QByteArrayView line, int64_t nowUs);
  void _schedule(QByteArray bytes, qsizetype requestBytes, int64_t nowUs);
  void _releaseHeld(qsizetype requestBytes, int64_t nowUs);
  void _scheduleLate(const QByteArray& bytes, qsizetype requestBytes, int64_t nowUs);
  void _insert(Chunk chunk);
  bool _chance(double share);

  SimEngine _engine;
  SimTiming _timing;
  SimFaults _faults;
  std::mt19937_64 _random;
  QByteArray _partial;  // bytes after the last CR
  QByteArray _held;     // replies held back for heldLetters
  std::deque<Chunk> _pending;
  std::deque<ReceivedFrame> _received;
  std::function<void(QByteArrayView, SimEngine&)> _frameHook;
  int64_t _lineFreeUs = 0;  // the end of the last reply put on the line
  Stats _stats;
};
