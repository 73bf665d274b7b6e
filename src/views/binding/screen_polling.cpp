#include "views/binding/screen_polling.h"

#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"

ScreenPolling::ScreenPolling(QString tag, int tab, std::function<int()> address, QObject* parent)
    : QObject(parent), _tag(std::move(tag)), _tab(tab), _address(std::move(address)) {
  gHomeTabProvider().watch(this, [this](int next) { _onHomeTabChanged(next); });
  gCtrlDialogAddressProvider().watch(this, [this](int next) { _onCtrlDialogAddressChanged(next); });
}

OrvikChannelNotifier* ScreenPolling::_holder() const {
  const int address = _address ? _address() : 0;
  if (address <= 0) return nullptr;
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
  return entry ? &entry->read() : nullptr;
}

bool ScreenPolling::isWanted() const {
  if (gHomeTabProvider().value() != _tab) return false;
  const int dialog = gCtrlDialogAddressProvider().value();
  return dialog < 1 || dialog == (_address ? _address() : 0);
}

void ScreenPolling::startIfShown() {
  if (isWanted()) start();
}

void ScreenPolling::start() {
  if (OrvikChannelNotifier* holder = _holder()) holder->startMonitoring(_tag);
}

void ScreenPolling::stop() {
  if (OrvikChannelNotifier* holder = _holder()) holder->stopMonitoring(_tag);
}

void ScreenPolling::_onHomeTabChanged(int tab) {
  if (tab == _tab)
    startIfShown();
  else
    stop();
}

void ScreenPolling::_onCtrlDialogAddressChanged(int address) {
  if (address < 1) {
    if (gHomeTabProvider().value() == _tab) start();
  } else if (address != (_address ? _address() : 0)) {
    stop();
  }
}
