#pragma once

// The owner of the program-wide objects: the wireless system, the provider registry, the monitor list, the TV
// tables, the rack document and the global selections. Each is made at its first use through its usual accessor
// (OrvikWirelessSystem::instance(), gBusyAddressProvider(), ...) and lives until the session ends; then they go
// newest first, while Qt is still up, so the serial port is closed and its reader joined before QApplication goes.
//
//   int main(int argc, char** argv) {
//     QApplication app(argc, argv);
//     AppSession session;          // after the application object, before any window
//     Home home;                   // goes first, then the session, then the application
//     ...
//   }
//
// A program or test that makes no session gets one at the first use of an accessor. That one ends inside
// QCoreApplication's destructor (its post routines run before Qt's own teardown), or at exit when no
// application object was ever made. A session made while another is current takes over until it ends; sessions
// end in the reverse order of their making.

#include <functional>
#include <memory>
#include <vector>

class AppSession {
 public:
  AppSession();
  ~AppSession();
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  // The newest session that has not ended; made on demand when there is none.
  static AppSession& current();
  // True while some session is current, without making one.
  static bool exists();

  // The session's one T, made with `make` (which returns a new T*) at the first call.
  template <typename T, typename Make>
  T& single(Make&& make) {
    const void* key = &kKey<T>;
    for (const Slot& slot : _slots)
      if (slot.key == key) return *static_cast<T*>(slot.object.get());
    T* made = std::forward<Make>(make)();
    _slots.push_back(Slot{key, std::shared_ptr<void>(made, [](void* p) { delete static_cast<T*>(p); })});
    return *made;
  }

 private:
  struct Slot {
    const void* key;
    std::shared_ptr<void> object;
  };
  template <typename T>
  static inline const char kKey = 0;  // one address per type, the same in every translation unit

  void _end();

  std::vector<Slot> _slots;
  AppSession* _previous = nullptr;
};
