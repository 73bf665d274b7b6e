#pragma once

#include "utils/channel_id.h"
#include "utils/observable.h"

#include <QtGlobal>

// Process-wide selections the screens coordinate through. Made at first use; they live as long as the AppSession.
// Channels are line and address; a none ChannelId means no channel.
Observable<ChannelId>& gSelectedAddressProvider();
Observable<ChannelId>& gBusyAddressProvider();
Observable<int>& gHomeTabProvider();  // 0 Device Arrangement, 1 Frequency Analysis, 2 Monitor
Observable<int>& gFrAnTabProvider();  // 0 spectrum, 1 RF monitor
Observable<ChannelId>& gCtrlDialogAddressProvider();
Observable<quint32>& gPassChLineColorProvider();    // ARGB
Observable<quint32>& gNoPassChLineColorProvider();  // ARGB

inline constexpr quint32 kDefaultPassChLineColor = 0xC813EF1Du;
inline constexpr quint32 kDefaultNoPassChLineColor = 0xC8E71717u;
