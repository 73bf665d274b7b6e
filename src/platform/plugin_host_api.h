#pragma once

// The C boundary between the program and its plug-ins. Only plain data and function pointers cross it: a plug-in
// reaches the program's messenger through the registrar it is handed, and message bytes are copied by whichever side
// receives them, so no heap object ever changes hands and the two sides may use different runtimes.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLUGIN_HOST_API_VERSION 1u

typedef uint64_t PluginHostResponseId;

// Called exactly once for every accepted send that asked for an answer. reply == NULL means no answer will come (the
// host is closing): the plug-in only frees what userData holds. An answer of size 0 means nobody handled the message.
typedef void (*PluginHostReplyFn)(const uint8_t* reply, size_t size, void* userData);

// A message on a channel the plug-in listens on. Answer it with respond(responseId, ...) exactly once.
typedef void (*PluginHostMessageFn)(const uint8_t* message, size_t size, PluginHostResponseId responseId,
                                    void* userData);

typedef struct PluginHostMessengerApi {
  void* context;
  // Returns 0 when the host no longer takes messages; reply is then never called.
  int (*send)(void* context, const char* channel, const uint8_t* message, size_t size, PluginHostReplyFn reply,
              void* userData);
  // handler NULL stops listening. userData must stay valid until the handler is replaced or cleared.
  void (*setMessageHandler)(void* context, const char* channel, PluginHostMessageFn handler, void* userData);
  // Returns 0 for an unknown or already answered id.
  int (*respond)(void* context, PluginHostResponseId responseId, const uint8_t* response, size_t size);
} PluginHostMessengerApi;

typedef struct PluginHostRegistrarApi {
  uint32_t version;  // PLUGIN_HOST_API_VERSION of the host
  void* context;
  const PluginHostMessengerApi* (*messenger)(void* context);
  // The host owns the plug-in object from here on: it calls destroy(plugin) before it closes its messenger. After
  // that the plug-in must not use the registrar or the messenger again.
  void (*addPlugin)(void* context, void* plugin, void (*destroy)(void* plugin));
} PluginHostRegistrarApi;

typedef const PluginHostRegistrarApi* PluginRegistrarRef;

// The signature of a plug-in's registration export.
typedef void (*PluginRegisterFn)(PluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
