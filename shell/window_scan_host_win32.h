// The scan host of the windowed program: the request's settings come from the interface
// language, the skin and the string tables; a failed lookup asks the user with the connection
// prompt, owned by the main window, and Cancel there closes the window.
#pragma once

#include <windows.h>

#include "scan/scan_host.h"

namespace velmora {

// Lives for the whole program run; hand its address to ScanThread.
ScanHost& WindowScanHost();

// The window that owns the connection prompt and that giving up closes (with WM_CLOSE). Null,
// the start-up value, shows the prompt without owner and closes nothing.
void SetScanHostWindow(HWND window);

// The settings every face hands the scan: the interface language, the skin's Refer value and
// the lookup's current-item text.
ScanSettings InterfaceScanSettings();

}  // namespace velmora
