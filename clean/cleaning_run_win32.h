// The cleaning run on Windows: the cleaning thread behind the modal progress dialog.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

#include "clean/cleaning_run.h"
#include "clean/restore_point_win32.h"

namespace velmora {

struct CleaningRunTexts {
  RestorePointTexts restorePoint;
  std::u16string_view inProgress;  // the dialog's group box
  std::u16string_view caption;     // the dialog's title: the window title
};

struct CleaningRunResult {
  bool stopped = true;  // the restore-point step said stop: nothing was removed
  CleaningSummary summary;
  std::u16string quarantineRun;  // empty when nothing was saved
  std::wstring quarantineFolder;
  std::vector<std::u16string> quarantineNotes;  // purged runs, or why there was no quarantine
};

// Asks the restore-point question first (owned by `owner`), then starts the cleaning thread
// once the progress dialog (owned by `owner` too) is up, and returns when the thread is done
// and the dialog has closed: the dialog never stands behind the question. The locations are taken
// from `list` as it is at the start; the caller applies the results to the list afterwards.
// `resources` is the module that holds the dialog (the program itself).
CleaningRunResult RunCleaning(HINSTANCE resources, HWND owner, const CleaningRunTexts& texts,
                              const DetectionList& list);

}  // namespace velmora
