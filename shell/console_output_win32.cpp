#include "shell/console_output_win32.h"

#include <windows.h>

#include <cstdio>

namespace velmora {

namespace {

bool HasStandardOutput() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != nullptr && output != INVALID_HANDLE_VALUE &&
         GetFileType(output) != FILE_TYPE_UNKNOWN;
}

// The C runtime's streams follow the new target, and so does the standard handle, which
// other code may ask for.
void Redirect(const char* device, bool setHandles) {
  if (std::freopen(device, "w", stdout) == nullptr) return;
  std::freopen(device, "w", stderr);
  if (!setHandles) return;
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  // Owned by the process from here on, as the standard handles are.
  SetStdHandle(STD_OUTPUT_HANDLE, console);
  SetStdHandle(STD_ERROR_HANDLE, console);
}

}  // namespace

void OpenUnattendedConsole(bool quiet) {
  if (quiet) {
    Redirect("NUL", false);
    return;
  }
  // A redirection wins over the console the command was typed in.
  if (HasStandardOutput()) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) Redirect("CONOUT$", true);
}

}  // namespace velmora
