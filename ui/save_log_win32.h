// The Save-log link of the results page: the save dialog, the log written from the live scan
// state, and the written file opened with the program the system gives ".log" files.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Proposes scan_<yyMMdd>-<HHmmss>.log of the scan's start, asks for the target (owner the
// main window, title the log's title line) and writes the log there. A target that cannot be
// written is reported in a message box and opened not at all; whatever was under that name
// stays as it was. Cancel does nothing.
void SaveScanLog();

// The log of the scan as it stands, with `endTime` as its end (the window's: when the scan
// completed; an unattended run's: when its scan ended, lookup or not).
std::u16string ScanLogText(const SYSTEMTIME& endTime);

// Lines put after the log once a cleaning run has saved what it removed: where the
// quarantine keeps it and how to put it back, and the old runs it purged. Replaced by each run.
void SetCleaningLogNotes(std::vector<std::u16string> notes);

// "The removed objects have been saved in <folder>. They can be restored ...: velmora.exe
// /restore=<run id>" in the interface language (cleaningDialog/QuarantineSaved).
std::u16string QuarantineSavedText(std::u16string_view folder, std::u16string_view runId);

// Writes the log of the scan as it stands to `path` and, when that worked, opens it. False
// when the file could not be written (the message box is the caller's).
bool WriteScanLog(const std::wstring& path);

}  // namespace velmora
