// Program entry. Until the main window exists, the entry runs the scan thread directly and
// waits for it, so that a scan can be run and watched from a shell.
#include <process.h>
#include <windows.h>

#include "scan/scan_driver_win32.h"
#include "shell/unique_handle_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  velmora::UniqueKernelObject thread(reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, velmora::ScanThread, nullptr, 0, nullptr)));
  if (thread) WaitForSingleObject(thread.Get(), INFINITE);
  return 0;
}
