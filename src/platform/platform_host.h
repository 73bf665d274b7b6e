#pragma once

#include "platform/host_messenger.h"
#include "platform/method_channel.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QObject;

// The program's side of the plug-in interface: one messenger whose deliveries run on the UI thread's event loop, and
// one registrar per loaded plug-in library. The program keeps it for as long as its window lives; while it exists
// it is PlatformHost::current(). Going away, it destroys the plug-in objects first, then closes the messenger.
class PlatformHost {
 public:
  PlatformHost();
  ~PlatformHost();
  PlatformHost(const PlatformHost&) = delete;
  PlatformHost& operator=(const PlatformHost&) = delete;

  // The host the program runs, or nullptr before there is one and after it is gone.
  static PlatformHost* current();

  // The program's end of the messenger.
  std::shared_ptr<host::ByteMessenger> messenger() const { return _programEnd; }

  // Loads a plug-in library and hands its registration export a registrar of its own. False, and logged, when the
  // library cannot be loaded or lacks the export. A library that registered stays loaded for the process's life.
  bool loadPlugin(const QString& path, const char* registerSymbol);
  std::size_t pluginCount() const;

  // Calls a method over the channel and waits for the answer. Always finishes: a host that closes in the meantime
  // answers "not implemented".
  static QCoro::Task<host::MethodReply> invokeMethod(std::shared_ptr<host::MethodChannel> channel, std::string method,
                                                     host::ChannelValue arguments = {});

 private:
  std::unique_ptr<QObject> _queue;  // target of queued deliveries; deliveries still queued go with it
  host::HostMessenger _messenger;
  std::shared_ptr<host::ByteMessenger> _programEnd;
  std::vector<std::unique_ptr<host::HostRegistrar>> _registrars;
};
