#include "ui/open_link_win32.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "base/wide_text_win32.h"
#include "build_settings.h"
#include "scan/scan_driver_win32.h"
#include "shell/interface_language_win32.h"
#include "shell/skin_config_win32.h"
#include "ui/links.h"

namespace velmora {

void OpenLink(std::u16string_view address) {
  const std::wstring target = ToWide(address);
  const auto open = [&target] {
    return reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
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
