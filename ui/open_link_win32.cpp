#include "ui/open_link_win32.h"

#include <windows.h>
// After windows.h, which it needs (only for the structure of ShellExecuteExW).
#include <shellapi.h>

#include <cwchar>
#include <iterator>
#include <string>

#include "base/wide_text_win32.h"
#include "build_settings.h"
#include "scan/scan_driver_win32.h"
#include "shell/interface_language_win32.h"
#include "shell/skin_config_win32.h"
#include "ui/links.h"

namespace velmora {

namespace {

using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, const wchar_t*, const wchar_t*,
                                                const wchar_t*, const wchar_t*, int);
using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

// The shell is a large library that only a click on a link needs: it is loaded then, not at
// start-up, and stays loaded.
HMODULE ShellLibrary() {
  static HMODULE shell = [] {
    // By its full path in the system folder: a bare name would also be looked for beside the
    // executable, where anything could have been put.
    wchar_t path[MAX_PATH] = {};
    const UINT units = GetSystemDirectoryW(path, MAX_PATH);
    constexpr wchar_t kName[] = L"\\shell32.dll";
    if (units == 0 || units + std::size(kName) > MAX_PATH) return HMODULE{};
    std::wcscat(path, kName);
    return LoadLibraryW(path);
  }();
  return shell;
}

template <typename Function>
Function ShellEntry(const char* name) {
  HMODULE shell = ShellLibrary();
  return shell != nullptr
             ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(shell, name)))
             : nullptr;
}

ShellExecuteFunction ShellExecuteEntry() {
  static ShellExecuteFunction entry = ShellEntry<ShellExecuteFunction>("ShellExecuteW");
  return entry;
}

}  // namespace

void OpenLink(std::u16string_view address) {
  const ShellExecuteFunction shellExecute = ShellExecuteEntry();
  if (shellExecute == nullptr) return;
  const std::wstring target = ToWide(address);
  const auto open = [&] {
    return reinterpret_cast<INT_PTR>(
        shellExecute(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  };
  if (open() <= 32) open();
}

void OpenLogFile(std::u16string_view path) {
  static const ShellExecuteExFunction shellExecuteEx =
      ShellEntry<ShellExecuteExFunction>("ShellExecuteExW");
  if (shellExecuteEx == nullptr) return;
  const std::wstring file = ToWide(path);
  const auto open = [&file] {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_CLASSNAME | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpClass = L".log";
    info.nShow = SW_SHOWNORMAL;
    return shellExecuteEx(&info) != FALSE;
  };
  if (!open()) open();
}

void OpenPageLink(std::u16string_view target) {
  OpenLink(PageLink(VELMORA_REDIRECT_ADDRESS, target, SharedInterfaceLanguage().uiLanguage,
                    ConfigStringView(SharedSkinConfig().refer)));
}

void OpenOrderLink(std::u16string_view target) {
  OpenLink(OrderLink(VELMORA_REDIRECT_ADDRESS, target, SharedInterfaceLanguage().uiLanguage,
                     SharedDetectionList().Counters().objectsDetected,
                     ConfigStringView(SharedSkinConfig().refer)));
}

}  // namespace velmora
