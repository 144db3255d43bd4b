// The order that matters: the restore-point question is answered before the dialog shows,
// so "Please wait" never stands behind it; the dialog publishes its handle and clears "may
// close" before the thread starts (the thread is started from WM_INITDIALOG), so the thread's
// closing message can never arrive before the dialog is there to take it; and the closing
// message is sent, not posted, so the thread's results are written before the dialog ends.
#include "clean/cleaning_run_win32.h"

#include <commctrl.h>
#include <process.h>

#include <atomic>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "clean/quarantine_win32.h"
#include "clean/removal_platform_win32.h"

namespace velmora {

namespace {

constexpr int kGroupBox = 1003;
constexpr int kProgressBar = 1002;

struct CleaningRun {
  const CleaningRunTexts* texts;
  const DetectionList* list;
  bool restorePointWanted = false;  // the answer to the question asked before the dialog
  std::atomic<HWND> dialog{nullptr};
  std::atomic<bool> mayClose{false};
  CleaningRunResult result;
};

unsigned __stdcall CleaningThread(void* argument) {
  auto* run = static_cast<CleaningRun*>(argument);
  unsigned completed = 0;
  if (RunSystemRestorePoint(run->texts->restorePoint, run->restorePointWanted, run->dialog)) {
    WindowsRemovalPlatform platform;
    CleaningQuarantine quarantine;
    run->result.summary = CleanLocations(CleaningTargets(*run->list), platform, &quarantine.Get(),
                                         platform.UseViewDeletion());
    run->result.quarantineRun = quarantine.RunId();
    run->result.quarantineFolder = quarantine.Folder();
    run->result.quarantineNotes = quarantine.Notes();
    run->result.stopped = false;
    completed = 1;
  }
  run->mayClose = true;
  SendMessageW(run->dialog, WM_CLOSE, 0, 0);
  return completed;
}

INT_PTR CALLBACK ProgressDialogProcedure(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  auto* run = reinterpret_cast<CleaningRun*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      run = reinterpret_cast<CleaningRun*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(run));
      run->mayClose = false;
      run->dialog = dialog;
      SetWindowTextW(dialog, ToWide(run->texts->caption).c_str());
      // The run cannot be stopped: the caption's close button is greyed, as it does nothing.
      EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      SetDlgItemTextW(dialog, kGroupBox, ToWide(run->texts->inProgress).c_str());
      SendDlgItemMessageW(dialog, kProgressBar, PBM_SETMARQUEE, TRUE, 0);
      OutputDebugStringW(L"WM_INITDIALOG");
      // The thread's handle is not kept: nothing waits for it but this dialog.
      const std::uintptr_t thread = _beginthreadex(nullptr, 0, CleaningThread, run, 0, nullptr);
      if (thread == 0) {
        run->mayClose = true;
        PostMessageW(dialog, WM_CLOSE, 0, 0);
      } else {
        CloseHandle(reinterpret_cast<HANDLE>(thread));
      }
      return TRUE;
    }
    case WM_CLOSE:
      // Escape and the system menu end here too: nothing closes the dialog during the run.
      if (run == nullptr || !run->mayClose) return TRUE;
      EndDialog(dialog, IDCANCEL);
      run->dialog = nullptr;
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

CleaningRunResult RunCleaning(HINSTANCE resources, HWND owner, const CleaningRunTexts& texts,
                              const DetectionList& list) {
  CleaningRun run;
  run.texts = &texts;
  run.list = &list;
  run.restorePointWanted = AskForRestorePoint(owner, texts.restorePoint);
  DialogBoxParamW(resources, L"IDD_PROGRESS_DIALOG", owner, ProgressDialogProcedure,
                  reinterpret_cast<LPARAM>(&run));
  return run.result;
}

}  // namespace velmora
