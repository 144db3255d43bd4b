/*
 * Builds the program's main window inside the calling process and keeps it working there. Opening
 * loads texts, skin settings, fonts and pictures from the given executable before it creates the
 * window and the start page. Nothing runs the window afterwards except the message pump here, and
 * the repaint draws at once without waiting for it. All of it belongs on one thread, because
 * Windows delivers a window's messages to the thread that created it.
 */
#include "program_window_win32.h"

#include "shell/interface_language_win32.h"
#include "shell/main_window_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/skin_fonts_win32.h"
#include "shell/skin_images_win32.h"
#include "shell/string_tables_win32.h"
#include "ui/keyboard_focus_win32.h"
#include "ui/pages_win32.h"

namespace velmora {

std::string WinePath(std::string unixPath) {
  for (char& c : unixPath) c = c == '/' ? '\\' : c;
  return "Z:" + unixPath;
}

bool OpenProgramWindow(const std::string& programPath) {
  // -1 is not tried, 0 failed, 1 open. It goes to 0 before the work starts, so an early return is
  // remembered as a failure and not tried again.
  static int opened = -1;
  if (opened >= 0) return opened == 1;
  opened = 0;
  if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) return false;
  // Kept loaded for the life of the process, like the program's own resources.
  HMODULE program = LoadLibraryExA(WinePath(programPath).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (program == nullptr) return false;
  ResetNavigation();
  SetUpInterfaceLanguage(L"");
  LoadStringTables(program);
  LoadSkinConfig(program);
  TakeConfiguredExitChoice();
  CreateSkinFonts();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterMainWindowClass(instance)) return false;
  LoadSkinImages(program);
  CreateShellBrushes();
  CreateFocusMarkPen();
  HWND window = CreateMainWindow(instance, MainWindowOrigin());
  if (window == nullptr) return false;
  CreateStartPageControls();
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  opened = 1;
  return true;
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (GetTickCount() - start > timeoutMs) return done();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Waits at most 20 ms, so `done` is asked again even when no message comes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

void RepaintProgramWindow() {
  RedrawWindow(MainWindowHandle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

}  // namespace velmora
