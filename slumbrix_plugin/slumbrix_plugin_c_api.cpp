/*
 * Wraps the host's raw registrar and hands it to the plug-in's registration; if the wrapper is
 * invalid, it prints one line and registers nothing.
 */
#include "slumbrix_plugin_c_api.h"

#include "platform/plugin_registrar.h"
#include "slumbrix_plugin.h"

void SlumbrixPluginCApiRegisterWithRegistrar(PluginRegistrarRef registrar) {
  host::PluginRegistrar pluginRegistrar(registrar);
  if (!pluginRegistrar.isValid()) {
    slumbrix::printLine("slumbrix_plugin: the host's registrar is missing or of another version");
    return;
  }
  slumbrix::SlumbrixPlugin::registerWithRegistrar(pluginRegistrar);
}
