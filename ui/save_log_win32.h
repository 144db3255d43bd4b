// The Save-log link of the results page: the save dialog, the log written from the live scan
// state, and the written file opened with the program the system gives ".log" files.
#pragma once

#include <windows.h>

#include <string>

namespace velmora {

// Proposes scan_<yyMMdd>-<HHmmss>.log of the scan's start, asks for the target (owner the
// main window, title the log's title line) and writes the log there. A target that cannot be
// written is reported in a message box and opened not at all; whatever was under that name
// stays as it was. Cancel does nothing.
void SaveScanLog();

// The log of the scan as it stands, with `endTime` as its end (the window's: when the scan
// completed; an unattended run's: when its scan ended, lookup or not).
std::u16string ScanLogText(const SYSTEMTIME& endTime);

// Writes the log of the scan as it stands to `path` and, when that worked, opens it. False
// when the file could not be written (the message box is the caller's).
bool WriteScanLog(const std::wstring& path);

}  // namespace velmora
