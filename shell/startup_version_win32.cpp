// The version check, the update decision and the prompts around them.
#include "shell/startup_version_win32.h"

#include <shellapi.h>

#include <string>

#include "base/wide_text_win32.h"
#include "build_settings.h"
#include "lookup/lookup_client_win32.h"
#include "shell/interface_language_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/string_tables_win32.h"
#include "shell/update_decision.h"

namespace velmora {

namespace {

// The newest build as the version check reported it; all 0 when the answer was rejected.
ServiceVersionStamp serviceStamp;

int Prompt(HWND owner, Text title, Text line1, Text line2, UINT buttons) {
  const StringTable& texts = SharedStringTable();
  const std::u16string text = texts[line1] + u"\r\n\r\n" + texts[line2];
  return MessageBoxW(owner, AsWide(text.c_str()), AsWide(texts[title].c_str()), buttons);
}

// ShellExecuteW, tried a second time when the first attempt fails.
void OpenLink(const std::u16string& address) {
  const auto opened = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", AsWide(address.c_str()), nullptr, nullptr, SW_SHOWNORMAL));
  if (opened <= 32)
    ShellExecuteW(nullptr, L"open", AsWide(address.c_str()), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

bool AskToRetryConnection(HWND owner) {
  return Prompt(owner, Text::kConnectionTitle, Text::kConnectionLine1, Text::kConnectionLine2,
                MB_OKCANCEL) == IDOK;
}

bool CheckVersionAtStartUp() {
  StartNetwork();
  while (!CheckServiceVersion(BuiltInLookupService(), serviceStamp)) {
    if (!AskToRetryConnection(nullptr)) {
      EndNetwork();
      return false;
    }
  }
  return true;
}

bool OfferUpdateIfNewer(HWND mainWindow) {
  if (!IsUpdateOffered(serviceStamp, SharedSkinConfig().lastUpdateTime)) return false;
  if (Prompt(mainWindow, Text::kUpdateTitle, Text::kUpdateLine1, Text::kUpdateLine2,
             MB_ICONWARNING | MB_YESNO) != IDYES) {
    return false;
  }
  OpenLink(DownloadLink(VELMORA_REDIRECT_ADDRESS, SharedInterfaceLanguage().uiLanguage,
                        ConfigStringView(SharedSkinConfig().refer)));
  if (mainWindow != nullptr) SendMessageW(mainWindow, WM_CLOSE, 0, 0);
  return true;
}

}  // namespace velmora
