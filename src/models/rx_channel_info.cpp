/*
 * Copies a channel's identity and tuning into a shared row object once; later changes to the
 * channel are visible only through the row's weak pointer.
 */
#include "models/rx_channel_info.h"

std::shared_ptr<RxChannelInfo> RxChannelInfo::fromOrvikChannel(OrvikChannel& channel) {
  auto info = std::make_shared<RxChannelInfo>();
  info->address = channel.address;
  info->line = channel.line;
  info->modelName = modelNameOf(channel.model);
  info->frequency = channel.frequency;
  info->group = channel.group;
  info->channel = channel.channel;
  info->weakOrvikChannel = &channel;
  return info;
}

QString RxChannelInfo::modelNameOf(OrvikModel model) {
  switch (model) {
    case OrvikModel::synq7: return QStringLiteral("SYNQ-7");
    case OrvikModel::synq8: return QStringLiteral("SYNQ-8");
    case OrvikModel::synq5: return QStringLiteral("SYNQ-5");
    case OrvikModel::synq6: return QStringLiteral("SYNQ-6");
    // Shares the fallback after the switch with a value that matches none of the enumerators.
    case OrvikModel::unknown: break;
  }
  return QStringLiteral("Unknown");
}
