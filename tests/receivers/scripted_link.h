#pragma once

#include "orvik_connect/orvik_command.h"
#include "orvik_connect/orvik_connect.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>
#include <QTimer>

// A link whose receivers answer from a script: request frame (without its CR) -> replies (without CR), given in
// turn, the last one repeating. A null reply, or a frame with no script, gets no answer.
class ScriptedLink : public OrvikConnect {
 public:
  QStringList written;  // every frame written, without its CR

  void answer(const QString& frame, const QString& reply) { _replies[frame] = {reply}; }
  void answerInTurn(const QString& frame, const QStringList& replies) { _replies[frame] = replies; }
  int count(const QString& frame) const { return int(written.count(frame)); }

 protected:
  QCoro::Task<bool> innerSend(OrvikCommand& record) override {
    const QString frame = record.command.chopped(1);
    written << frame;
    auto it = _replies.find(frame);
    if (it != _replies.end() && !it->isEmpty()) {
      const QString reply = it->size() > 1 ? it->takeFirst() : it->first();
      if (!reply.isNull()) {
        // As the reader's queued chunks would come: after the write, from the event loop.
        const QByteArray bytes = OrvikCommand::toBytes(reply + QChar(kEnding));
        QTimer::singleShot(0, this, [this, bytes] { onReceivedData(bytes); });
      }
    }
    co_return true;
  }

 private:
  QHash<QString, QStringList> _replies;
};
