// Linked into every program of a sanitizer build, so LeakSanitizer knows these at start even when a program is run
// by hand (the tests add tests/lsan.supp on top).
extern "C" const char* __lsan_default_suppressions() {
  // libdbus-1: the read buffer of the session-bus connection that Qt D-Bus opens for the xcb platform is still held
  // by libdbus when the process ends (allocated in _dbus_read, reached from Qt D-Bus's own connection thread).
  // The allocating frame is an unnamed function inside libdbus, so the library is named; nothing of ours owns it.
  return "leak:libdbus-1.so.3\n";
}
