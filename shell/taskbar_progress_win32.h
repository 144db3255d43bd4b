// The taskbar button's progress, shown only on Windows 7 (6.1): later versions leave it off.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shobjidl.h>

namespace velmora {

// Set once at start-up from the reported Windows version, before the window exists.
extern bool taskbarProgressEnabled;

// Null until the taskbar button exists (and always on other versions than 6.1).
ITaskbarList3* TaskbarProgress();

// The main window's WM_CREATE: registers "TaskbarButtonCreated" and lets it through to an
// elevated process. Returns the message number (0 when the progress is not enabled).
UINT PrepareTaskbarButtonMessage();
// The "TaskbarButtonCreated" message: makes the taskbar object anew.
void CreateTaskbarProgress();

// Mirrors a percentage to the taskbar button, or changes its state, when enabled.
void SetTaskbarProgressValue(HWND window, unsigned percent);
void SetTaskbarProgressState(HWND window, TBPFLAG state);

}  // namespace velmora
