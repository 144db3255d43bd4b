// Program entry: the start-up sequence, the window, the message loop. The program ends when
// the main window is destroyed; a running scan is not waited for.
//
// "/scan" on the command line runs the scan at once without a window and waits for it, so
// that a scan can be run and its diagnostic lines read from a shell.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <process.h>

#include <cwchar>
#include <string>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "lookup/lookup_client_win32.h"
#include "scan/scan_driver_win32.h"
#include "shell/interface_language_win32.h"
#include "shell/main_window_win32.h"
#include "shell/program_version_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/skin_fonts_win32.h"
#include "shell/skin_images_win32.h"
#include "shell/startup_version_win32.h"
#include "shell/string_tables_win32.h"
#include "shell/taskbar_progress_win32.h"
#include "ui/pages_win32.h"

namespace {

bool HasSwitch(const wchar_t* commandLine, const wchar_t* name) {
  const std::size_t length = std::wcslen(name);
  for (const wchar_t* at = std::wcsstr(commandLine, name); at != nullptr;
       at = std::wcsstr(at + 1, name)) {
    const bool startsWord = at == commandLine || at[-1] == L' ';
    const bool endsWord = at[length] == L'\0' || at[length] == L' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

void ShowStartUpError(const wchar_t* text) {
  const std::wstring title =
      velmora::ToWide(velmora::SharedStringTable()[velmora::Text::kScannerWindowTitle]);
  MessageBoxW(nullptr, text, title.c_str(), MB_ICONERROR);
}

int RunScanFromShell() {
  velmora::UniqueKernelObject thread(reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, velmora::ScanThread, nullptr, 0, nullptr)));
  if (thread) WaitForSingleObject(thread.Get(), INFINITE);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand) {
  using namespace velmora;
  const wchar_t* arguments = commandLine != nullptr ? commandLine : L"";

  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // The scan state and the detections start empty (static storage); the exit page starts
  // unbuilt with option 1 until the configuration says otherwise.
  ResetNavigation();
  BuildProgramVersionText();
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  // The taskbar progress is a Windows 7 feature only; newer versions leave it off.
  if (GetVersionExW(&version))
    taskbarProgressEnabled = version.dwMajorVersion == 6 && version.dwMinorVersion == 1;
  // Diagnostics off, the user's language and its tag, then the command line.
  SetUpInterfaceLanguage(arguments);
  LoadStringTables();

  // Network start-up and the version check, asking while the service cannot be reached;
  // Cancel there ends the program before anything shows.
  if (!CheckVersionAtStartUp()) return 0;

  LoadSkinConfig();
  TakeConfiguredExitChoice();
  if (HasSwitch(arguments, L"/scan")) return OfferUpdateIfNewer(nullptr) ? 0 : RunScanFromShell();

  CreateSkinFonts();
  const WindowOrigin origin = MainWindowOrigin();
  if (!RegisterMainWindowClass(instance)) {
    ShowStartUpError(L"RegisterClassEx failed!");
    return 1;
  }
  LoadSkinImages();
  CreateShellBrushes();
  HWND window = CreateMainWindow(instance, origin);
  if (window == nullptr) {
    ShowStartUpError(L"CreateWindow() failed!");
    return 1;
  }
  // The lookup's connection prompt belongs to the window, and Cancel there closes it.
  SetLookupPromptOwner(window);
  CreateStartPageControls();
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  // Yes in the update prompt opens the download page and closes the window.
  OfferUpdateIfNewer(window);

  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  SharedDetectionList().Clear();
  EndNetwork();
  return static_cast<int>(message.wParam);
}
