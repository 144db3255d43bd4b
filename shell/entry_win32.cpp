// Program entry. Until the main window exists, the entry runs the scan thread directly and
// waits for it, so that a scan can be run and watched from a shell.
#include <process.h>
#include <windows.h>

#include "base/unique_handle_win32.h"
#include "scan/scan_driver_win32.h"
#include "shell/interface_language_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/string_tables_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  // Language, command line and texts come first; the version check will run between the
  // texts (its prompts need them) and the skin configuration.
  velmora::SetUpInterfaceLanguage(commandLine);
  velmora::LoadStringTables();
  velmora::LoadSkinConfig();
  velmora::UniqueKernelObject thread(reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, velmora::ScanThread, nullptr, 0, nullptr)));
  if (thread) WaitForSingleObject(thread.Get(), INFINITE);
  return 0;
}
