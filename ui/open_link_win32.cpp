#include "ui/open_link_win32.h"

#include <windows.h>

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

// The shell is a large library that only a click on a link needs: it is loaded then, not at
// start-up, and stays loaded.
ShellExecuteFunction ShellExecuteEntry() {
  static ShellExecuteFunction entry = [] {
    // By its full path in the system folder: a bare name would also be looked for beside the
    // executable, where anything could have been put.
    wchar_t path[MAX_PATH] = {};
    const UINT units = GetSystemDirectoryW(path, MAX_PATH);
    constexpr wchar_t kName[] = L"\\shell32.dll";
    if (units == 0 || units + std::size(kName) > MAX_PATH) return ShellExecuteFunction{};
    std::wcscat(path, kName);
    HMODULE shell = LoadLibraryW(path);
    return shell != nullptr ? reinterpret_cast<ShellExecuteFunction>(
                                  reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteW")))
                            : nullptr;
  }();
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
