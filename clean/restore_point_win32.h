// The restore point on Windows: the system restore client library loaded at run time, the
// question and the prompts as message boxes, and the COM security the restore service needs.
#pragma once

#include <windows.h>

#include <string_view>

#include "clean/restore_point.h"

namespace velmora {

// The texts of the question and the two prompts, from the interface's string tables.
struct RestorePointTexts {
  std::u16string_view questionTitle;
  std::u16string_view question;
  std::u16string_view disabledTitle;
  std::u16string_view disabled;
  std::u16string_view errorTitle;
  std::u16string_view error;
  std::u16string_view pointName;
};

// Sets the process's COM security so that the restore service may call back; a second call
// in the same process is refused by COM, which is harmless. True when it was set now.
bool InitializeRestoreComSecurity();

// The question alone, owned by `owner` (the main window), asked before anything of the
// cleaning run shows: true for Yes. Not asked, and false, when the system has no restore
// client, as the step then goes on without one and asks nothing either.
bool AskForRestorePoint(HWND owner, const RestorePointTexts& texts);

// The whole step, on the cleaning thread: joins the multithreaded apartment, sets the COM
// security and makes the restore point when `firstAnswer` (the answer the question got
// before) says so. Its prompts, and the question again once the user has switched system
// restore on, are owned by `owner` (the progress dialog). True: go on with the cleaning.
bool RunSystemRestorePoint(const RestorePointTexts& texts, bool firstAnswer, HWND owner);

// The same step with nobody to ask (an unattended cleaning that asked for a restore point):
// the question counts as answered Yes, and when the restore point cannot be made (system
// restore switched off, the call missing or refused) the cleaning goes on without one, as
// an administrator who asked for it would rather have the machine cleaned than not. No
// message box is shown. True when a restore point was made.
bool RunUnattendedRestorePoint(std::u16string_view pointName);

}  // namespace velmora
