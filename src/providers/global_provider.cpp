/*
 * Holds the selections shared between screens in one session-owned object, and hands out
 * references to its observables.
 */
#include "providers/global_provider.h"

#include "utils/app_session.h"

namespace {
// Owned by the session, so they go before the application object with everything that watches them.
struct GlobalSelections {
  Observable<ChannelId> selectedAddress;
  Observable<ChannelId> busyAddress;
  Observable<int> homeTab{0};
  Observable<int> frAnTab{0};
  Observable<ChannelId> ctrlDialogAddress;
  // The colours start from the built-in values; applySavedLineColors replaces one only when the
  // saved number lies in 1 to 0xFFFFFFFF.
  Observable<quint32> passChLineColor{kDefaultPassChLineColor};
  Observable<quint32> noPassChLineColor{kDefaultNoPassChLineColor};
};

// The session keeps the one object the factory makes, so every accessor reaches the same
// observables. A reference kept from here must not outlive the session.
GlobalSelections& selections() {
  return AppSession::current().single<GlobalSelections>([] { return new GlobalSelections(); });
}
}  // namespace

Observable<ChannelId>& gSelectedAddressProvider() { return selections().selectedAddress; }
Observable<ChannelId>& gBusyAddressProvider() { return selections().busyAddress; }
Observable<int>& gHomeTabProvider() { return selections().homeTab; }
Observable<int>& gFrAnTabProvider() { return selections().frAnTab; }
Observable<ChannelId>& gCtrlDialogAddressProvider() { return selections().ctrlDialogAddress; }
Observable<quint32>& gPassChLineColorProvider() { return selections().passChLineColor; }
Observable<quint32>& gNoPassChLineColorProvider() { return selections().noPassChLineColor; }
