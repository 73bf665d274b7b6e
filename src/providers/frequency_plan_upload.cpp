/*
 * Works through a plan one receiver at a time: the channel holder reads its band, then gets the
 * planned frequency. isUploading doubles as the stop request, and tuned collects the acknowledged
 * entries that decide the result. This object may be deleted during a wait, so a guarded pointer
 * to it is tested after each one.
 */
#include "providers/frequency_plan_upload.h"

#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "show_log/show_log.h"
#include "utils/vy_log.h"

#include <QPointer>

void FrequencyPlanUpload::stop() { isUploading = false; }

QCoro::Task<bool> FrequencyPlanUpload::upload(QList<PlanAssignment> assignments) {
  const QPointer<FrequencyPlanUpload> self(this);
  tuned.clear();
  isUploading = true;
  uploadProgress = 0;
  Q_EMIT changed();
  // stop() takes effect here only, so a receiver already being tuned is finished first.
  for (qsizetype j = 0; j < assignments.size() && isUploading; ++j) {
    const PlanAssignment a = assignments[j];
    if (j > 0) {
      // Counts the entries already dealt with, tuned or not: before the third of four this gives
      // 2/4 = 0.5.
      uploadProgress = double(j) / double(assignments.size());
      Q_EMIT changed();
    }
    ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(a.id);
    if (!entry) {
      logger().warning(QStringLiteral("plan upload - no channel entry for ") + a.id.text(true));
      continue;
    }
    const QPointer<OrvikChannelNotifier> holder(&entry->read());
    co_await holder->initForSpectrumHome();
    if (!self) co_return false;
    if (!holder || !holder->channelRef) continue;
    if (a.frequency < holder->minFrequency || a.frequency > holder->maxFrequency) {
      logger().warning(holder->address + QStringLiteral(" plan upload - ") + QString::number(a.frequency, 'f', 3) +
                       QStringLiteral(" MHz is outside its band"));
      continue;
    }
    logger().info(holder->address + QStringLiteral(" plan upload - tune to ") + QString::number(a.frequency, 'f', 3));
    const bool ok = co_await holder->setFrequency(a.frequency);
    if (!self) co_return false;
    if (ok) tuned << a;
  }
  // A skipped, refused or unreached entry leaves tuned shorter than the plan; an empty plan gives
  // 0 == 0 and counts as success.
  const bool all = tuned.size() == assignments.size();
  // Each receiver's frequency change is in the log through its holder; this says why.
  ShowLog::instance().recordAction(
      ChannelId(), QString(), QStringLiteral("Plan applied"),
      QStringLiteral("%1 of %2 receivers tuned to the plan").arg(tuned.size()).arg(assignments.size()));
  isUploading = false;
  uploadProgress = 1;
  Q_EMIT changed();
  co_return all;
}
