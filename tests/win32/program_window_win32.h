// The program's window built inside a test or benchmark process, from the resources of the
// built velmora.exe (loaded as a data file): texts, configuration, fonts, pictures, the main
// window and the start page, shown on the display of the test. Process-wide, as in the
// program: opened once per process.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace velmora {

// False when there is no display or the program cannot be loaded.
bool OpenProgramWindow(const std::string& programPath);

// Dispatches messages until `done` holds or `timeoutMs` has passed; returns `done()`.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);

// Invalidates the main window and every control and paints them now.
void RepaintProgramWindow();

// A path of the build machine, as Wine's Z: drive shows it.
std::string WinePath(std::string unixPath);

}  // namespace velmora
