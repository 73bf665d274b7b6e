#pragma once

#include "platform/plugin_host_api.h"

#if defined(_WIN32)
#define SLUMBRIX_PLUGIN_EXPORT __declspec(dllexport)
#else
#define SLUMBRIX_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// Called once by the program's plug-in host with a registrar of its own.
extern "C" SLUMBRIX_PLUGIN_EXPORT void SlumbrixPluginCApiRegisterWithRegistrar(PluginRegistrarRef registrar);
