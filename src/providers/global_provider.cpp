#include "providers/global_provider.h"

Observable<int>& gSelectedAddressProvider() {
  static Observable<int> v(0);
  return v;
}
Observable<int>& gBusyAddressProvider() {
  static Observable<int> v(0);
  return v;
}
Observable<int>& gHomeTabProvider() {
  static Observable<int> v(0);
  return v;
}
Observable<int>& gFrAnTabProvider() {
  static Observable<int> v(0);
  return v;
}
Observable<int>& gCtrlDialogAddressProvider() {
  static Observable<int> v(0);
  return v;
}
Observable<quint32>& gPassChLineColorProvider() {
  static Observable<quint32> v(kDefaultPassChLineColor);
  return v;
}
Observable<quint32>& gNoPassChLineColorProvider() {
  static Observable<quint32> v(kDefaultNoPassChLineColor);
  return v;
}
