// The taskbar object lives in the multithreaded apartment, so the scan and cleaning threads
// call it without marshalling.
#include "shell/taskbar_progress_win32.h"

#include "base/unique_handle_win32.h"

namespace velmora {

bool taskbarProgressEnabled = false;

namespace {

UniqueCom<ITaskbarList3>& Taskbar() {
  static UniqueCom<ITaskbarList3> taskbar;
  return taskbar;
}

}  // namespace

ITaskbarList3* TaskbarProgress() { return Taskbar().Get(); }

UINT PrepareTaskbarButtonMessage() {
  if (!taskbarProgressEnabled) return 0;
  const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  using FilterFunction = BOOL(WINAPI*)(UINT, DWORD);
  HMODULE user32 = GetModuleHandleW(L"user32");
  auto filter = user32 != nullptr ? reinterpret_cast<FilterFunction>(reinterpret_cast<void*>(
                                        GetProcAddress(user32, "ChangeWindowMessageFilter")))
                                  : nullptr;
  if (filter != nullptr) filter(message, 1 /* MSGFLT_ADD */);
  return message;
}

void CreateTaskbarProgress() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The old object, if any, is released: each button creation gets a fresh one.
  UniqueCom<ITaskbarList3>& taskbar = Taskbar();
  taskbar.Reset();
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(taskbar.Receive())))) {
    return;
  }
  if (taskbar) taskbar.Get()->HrInit();
}

void SetTaskbarProgressValue(HWND window, unsigned percent) {
  ITaskbarList3* taskbar = TaskbarProgress();
  if (taskbarProgressEnabled && taskbar != nullptr) taskbar->SetProgressValue(window, percent, 100);
}

void SetTaskbarProgressState(HWND window, TBPFLAG state) {
  ITaskbarList3* taskbar = TaskbarProgress();
  if (taskbarProgressEnabled && taskbar != nullptr) taskbar->SetProgressState(window, state);
}

}  // namespace velmora
