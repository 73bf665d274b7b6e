#pragma once

#include "utils/observable.h"

#include <QtGlobal>

// Process-wide selections the screens coordinate through. Made at first use; they live as long as the AppSession.
// Addresses are integer bus addresses, 0 meaning none.
Observable<int>& gSelectedAddressProvider();
Observable<int>& gBusyAddressProvider();
Observable<int>& gHomeTabProvider();  // 0 Device Arrangement, 1 Frequency Analysis, 2 Monitor
Observable<int>& gFrAnTabProvider();  // 0 spectrum, 1 RF monitor
Observable<int>& gCtrlDialogAddressProvider();
Observable<quint32>& gPassChLineColorProvider();    // ARGB
Observable<quint32>& gNoPassChLineColorProvider();  // ARGB

inline constexpr quint32 kDefaultPassChLineColor = 0xC813EF1Du;
inline constexpr quint32 kDefaultNoPassChLineColor = 0xC8E71717u;
