#include "shell/single_instance_win32.h"

#include <utility>

#include "shell/main_window_win32.h"

namespace velmora {

std::optional<SessionMarker> SessionMarker::Take(const wchar_t* name) {
  SetLastError(ERROR_SUCCESS);
  UniqueKernelObject handle(CreateMutexW(nullptr, FALSE, name));
  const DWORD error = GetLastError();
  if (!handle.Valid()) {
    // The name exists with rights that keep this process out: another copy has it.
    if (error == ERROR_ACCESS_DENIED) return std::nullopt;
    return SessionMarker(UniqueKernelObject());
  }
  if (error == ERROR_ALREADY_EXISTS) return std::nullopt;
  return SessionMarker(std::move(handle));
}

bool BringRunningWindowForward() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    HWND window = FindWindowW(kMainWindowClass, nullptr);
    if (window != nullptr) {
      // Asynchronous: a copy that is busy on its interface thread cannot hold this one up.
      ShowWindowAsync(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
      // A prompt or the progress dialog of that copy, if one is open, comes first.
      SetForegroundWindow(GetLastActivePopup(window));
      return true;
    }
    Sleep(100);
  }
  return false;
}

}  // namespace velmora
