#pragma once

// The device link: one request frame out, the matching reply back, one transaction at a time.
//
//   OrvikCommand cmd = co_await link->send(QStringLiteral("%01A\r"), 80);   // read the model of address 01
//   if (cmd.status != OrvikCmdStatus::success) { /* log, return false */ }
//   parse(cmd.recvData);                                              // "$01...", no CR
//
//   co_await link->send(QStringLiteral("#01G0102\r"), 350, 100);  // write, then let the receiver settle
//   co_await link->send(QStringLiteral("#00A1\r"), 350, 200);     // broadcast: done on the first byte back
//
// The match ends when the wait does: a reply that comes after its time-out is dropped, never handed to the
// next transaction's caller as that one's reply. For a second after a time-out the link expects that command's
// late reply: the next command to the address waits up to kLateReplyGraceMs for it before its frame goes out, and a
// chunk that brings such a reply together with other frames is dropped whole, even while a command waits (only a
// single frame can be a waiting command's own reply).
// send() never throws and never fails for link reasons: the outcome is the returned record's status
// (success, timeout, or unknown when the frame was not written). Calls are served in the order they were made;
// each waits for the previous one, including its pause. Hold the link in a QPointer: a transport may be closed
// and deleted by its owner at any time, and a send() in flight then still returns.

#include "orvik_connect/async_mutex.h"
#include "orvik_connect/orvik_command.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <deque>

class OrvikConnect : public QObject {
  Q_OBJECT
 public:
  explicit OrvikConnect(QObject* parent = nullptr);
  ~OrvikConnect() override;

  // command: the full request frame with its CR. timeout in ms (below 1: no reply awaited); delay: pause in ms
  // after the frame was written, whatever the outcome. accepts: the layout the reply must have; a reply of
  // another layout is dropped and the wait goes on.
  QCoro::Task<OrvikCommand> send(QString command, qint64 timeout = -1, qint64 delay = 0, OrvikReplyCheck accepts = {});

  // False once frames can no longer go out (port closed or failed); loops that send stop then.
  virtual bool canSend() const { return true; }

  // Every chunk of bytes read from the line, on the object's thread.
  void onReceivedData(const QByteArray& bytes);

  // The number the next send() gets. Starts at 0 and wraps to 0 before the largest signed 64-bit value.
  qint64 sequenceCounter() const { return _sequenceCounter; }
  void setSequenceCounter(qint64 next) { _sequenceCounter = next; }
  // The transaction whose reply is being collected; null between transactions and during a pause.
  const OrvikCommand* currentCommand() const { return _currentCommand; }
  // Replies dropped so far: they came when no transaction waited, or did not fit the one that did, or were the
  // late replies of commands that had timed out.
  qint64 lateReplies() const { return _lateReplies; }
  // How long after its time-out a command's late reply is still expected.
  static constexpr qint64 kLateReplyWindowMs = 1000;
  // How long the next command to that address waits for it before its frame goes out.
  static constexpr qint64 kLateReplyGraceMs = 30;
  // Late replies still expected (their windows not over yet).
  int owedReplies() const;

 protected:
  // Writes the record's frame to the line. False when it was not written (link not open).
  virtual QCoro::Task<bool> innerSend(OrvikCommand& record) = 0;

 private:
  qint64 _takeSequence();
  // A command that timed out: its reply may still come.
  struct OwedReply {
    QString address;
    OrvikReplyCheck accepts;
    qint64 expiresMs;      // on _clock
    bool waitedFor = false;  // a command to the address has waited its grace for it already
  };
  void _pruneOwed() const;
  QCoro::Task<> _awaitOwedReplies(QString address);
  // Whether the chunk is dropped as bringing late replies of timed-out commands (each settles one owed reply).
  bool _takesOwedReplies(const QByteArray& bytes);

  AsyncMutex _lock;
  qint64 _sequenceCounter = 0;
  OrvikCommand* _currentCommand = nullptr;  // lives in the frame of the send() that holds _lock
  qint64 _lateReplies = 0;
  mutable std::deque<OwedReply> _owed;  // oldest first
  QByteArray _tail;                     // received bytes after the last CR: a frame torn across chunks
  QElapsedTimer _clock;
};
