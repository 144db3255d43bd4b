// The version check, the update decision and the prompts around them.
#include "shell/startup_version_win32.h"

#include <string>

#include "base/diagnostics_win32.h"
#include "base/wide_text_win32.h"
#include "lookup/lookup_client_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/string_tables_win32.h"
#include "shell/update_decision.h"
#include "ui/open_link_win32.h"

namespace velmora {

namespace {

// The newest build as the version check reported it; all 0 when the answer was rejected.
ServiceVersionStamp serviceStamp;

// Returns the id of the pressed button, or 0 when the box could not be shown. Callers compare with
// the one id that means yes, so a failed box counts as a refusal.
int Prompt(HWND owner, Text title, Text line1, Text line2, UINT buttons) {
  const StringTable& texts = SharedStringTable();
  const std::u16string text = texts[line1] + u"\r\n\r\n" + texts[line2];
  return MessageBoxW(owner, AsWide(text.c_str()), AsWide(texts[title].c_str()), buttons);
}

}  // namespace

bool AskToRetryConnection(HWND owner) {
  return Prompt(owner, Text::kConnectionTitle, Text::kConnectionLine1, Text::kConnectionLine2,
                MB_OKCANCEL) == IDOK;
}

bool CheckVersionAtStartUp() {
  StartNetwork();
  // Repeats until the service answers or the user cancels. Only the cancel path ends the network;
  // on true it stays started for later lookups.
  while (!CheckServiceVersion(LookupService(), serviceStamp)) {
    if (!AskToRetryConnection(nullptr)) {
      EndNetwork();
      return false;
    }
  }
  return true;
}

void CheckVersionUnattended() {
  StartNetwork();
  // Unlike the prompting variant, a failure here leaves the network started, and the caller is not
  // told of it.
  if (!CheckServiceVersion(LookupService(), serviceStamp))
    WriteDiagnosticLine(u"version check: the lookup service cannot be reached, skipped");
}

bool IsNewerVersionOffered() {
  return IsUpdateOffered(serviceStamp, SharedSkinConfig().lastUpdateTime);
}

bool OfferUpdateIfNewer(HWND mainWindow) {
  if (!IsUpdateOffered(serviceStamp, SharedSkinConfig().lastUpdateTime)) return false;
  if (Prompt(mainWindow, Text::kUpdateTitle, Text::kUpdateLine1, Text::kUpdateLine2,
             MB_ICONWARNING | MB_YESNO) != IDYES) {
    return false;
  }
  OpenPageLink(u"download_zephine");
  // SendMessageW returns only after the window has handled WM_CLOSE, so the caller must not assume
  // that `mainWindow` still exists when it gets true.
  if (mainWindow != nullptr) SendMessageW(mainWindow, WM_CLOSE, 0, 0);
  return true;
}

}  // namespace velmora
