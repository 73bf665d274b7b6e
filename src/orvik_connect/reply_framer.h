#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Cuts the receivers' reply frames out of the bytes read from a line, before anything is queued for the link:
// "$", two address digits, data, CR. Bytes that cannot start a frame are dropped as they come, and so is a frame
// longer than any reply, so a peer that sends something else (a wrong port, a video stream) costs no memory.
// Plain, one thread; state carries over between reads, so a frame may be torn anywhere.
//
//   ReplyFramer framer;
//   QByteArray frames;
//   framer.push(chunk, &frames);  // appends every frame completed by chunk, each with its CR
class ReplyFramer {
 public:
  // The longest reply is about 20 characters; this leaves room and still bounds a runaway frame.
  static constexpr qsizetype kMaxFrameBytes = 64;

  void push(QByteArrayView bytes, QByteArray* frames);
  // Bytes dropped as not part of any frame.
  qint64 noiseBytes() const { return _noiseBytes; }
  // Bytes handed on as frames.
  qint64 frameBytes() const { return _frameBytes; }

 private:
  char _frame[kMaxFrameBytes];  // the frame being read, from its "$"
  qsizetype _length = 0;        // 0: between frames
  qint64 _noiseBytes = 0;
  qint64 _frameBytes = 0;
};
