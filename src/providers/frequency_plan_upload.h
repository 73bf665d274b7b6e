#pragma once

// Tunes receivers to planned frequencies through their channel state holders, one receiver at a time, as the
// free-channel upload does with presets.
//
//   FrequencyPlanUpload upload;
//   const bool all = co_await upload.upload({{ChannelId(0, 2), 512.300}, {ChannelId(1, 3), 530.125}});
//   upload.stop();   // from elsewhere: ends before the next receiver

#include "utils/channel_id.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

struct PlanAssignment {
  ChannelId id;
  double frequency = 0;  // MHz
  friend bool operator==(const PlanAssignment&, const PlanAssignment&) = default;
};

class FrequencyPlanUpload : public QObject {
  Q_OBJECT
 public:
  explicit FrequencyPlanUpload(QObject* parent = nullptr) : QObject(parent) {}

  bool isUploading = false;
  double uploadProgress = 0;  // 0 .. 1
  QList<PlanAssignment> tuned;  // what the receivers acknowledged

  // True when every receiver acknowledged its frequency. A frequency outside a receiver's band is not sent: the
  // holder would wrap it to the other end of the band.
  QCoro::Task<bool> upload(QList<PlanAssignment> assignments);
  void stop();

 Q_SIGNALS:
  void changed();
};
