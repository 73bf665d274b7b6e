// The Windows half: hooks the main window's procedure to hear suspend and resume.

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00  // RegisterSuspendResumeNotification
#endif
#include <windows.h>

#include "slumbrix_plugin.h"

#include <iostream>

namespace slumbrix {

// Touched only on the window's thread.
HWND gHwnd = nullptr;
// The procedure the window had before the hook; slumbrixWndProc passes on to it whatever it does
// not answer itself.
WNDPROC gPrevWndProc = nullptr;
HPOWERNOTIFY gPowerNotify = nullptr;

namespace {

void print(const wchar_t* line) { std::wcout << line << std::endl; }

// The parts are compared from the major number down, and a lower part matters only when those
// above it are equal. So 10.0 passes a test for 6.2 although its minor number is smaller.
bool isVersionOrGreater(WORD major, WORD minor, WORD servicePackMajor) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  info.wServicePackMajor = servicePackMajor;
  DWORDLONG mask = 0;
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

// Power broadcasts end here with TRUE, whatever their event, and do not reach the earlier
// procedure. WM_CLOSE drops the power registration and is then passed on like other messages.
LRESULT CALLBACK slumbrixWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMSUSPEND) {
        print(L"WM_POWERBROADCAST - PBT_APMSUSPEND");
        sendOnSleep();
      } else if (wParam == PBT_APMRESUMEAUTOMATIC) {
        print(L"WM_POWERBROADCAST - PBT_APMRESUMEAUTOMATIC");
        sendOnWokeUp();
      }
      return TRUE;
    case WM_CLOSE:
      if (gPowerNotify) {
        print(L"UnregisterSuspendResumeNotification");
        UnregisterSuspendResumeNotification(gPowerNotify);
        gPowerNotify = nullptr;
      }
      break;
    default: break;
  }
  // Through CallWindowProcW: the saved procedure may be a thunk that cannot be called directly.
  return CallWindowProcW(gPrevWndProc, hwnd, message, wParam, lParam);
}

// Once gHwnd is set, further calls stop at the first test, so the window is not hooked twice. With
// no active window on the calling thread gHwnd stays null, and a later call can try again.
void initWndProcHook() {
  if (gHwnd) {
    print(L"SKIP InitWndProcHook, because gHwnd is not null");
    return;
  }
  const HWND hwnd = GetActiveWindow();
  if (!hwnd) {
    print(L"hWnd is NULL");
    return;
  }
  gHwnd = hwnd;
  // Saved before the swap, because slumbrixWndProc needs it for the first message it forwards.
  gPrevWndProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&slumbrixWndProc));
  gPowerNotify = RegisterSuspendResumeNotification(hwnd, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (!gPowerNotify) print(L"RegisterSuspendResumeNotification failed!");
}

class Win32PowerHook final : public PowerHook {
 public:
  // Tested from the newest down, since a later version passes the older tests too: 10.0 also meets
  // 6.1.
  std::string platformVersion() override {
    std::string version = "Windows ";
    if (isVersionOrGreater(10, 0, 0))
      version += "10+";
    else if (isVersionOrGreater(6, 2, 0))
      version += "8";
    else if (isVersionOrGreater(6, 1, 0))
      version += "7";
    return version;
  }

  // Runs done before returning, also when the hook was skipped or failed, so it tells only that
  // the attempt is over.
  void initWndProcHook(std::function<void()> done) override {
    slumbrix::initWndProcHook();
    done();
  }
};

}  // namespace

std::unique_ptr<PowerHook> createPowerHook() { return std::make_unique<Win32PowerHook>(); }

}  // namespace slumbrix
