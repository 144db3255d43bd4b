// Writing the scan log file and asking the user where to put it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Writes the text (UTF-16 little-endian, no mark) to `path` so that a reader never finds a
// half-written log under that name: the bytes go to a new file beside the target, which then
// replaces the target in one rename. An existing log is replaced; on any failure nothing is
// left behind and the target is as it was. True when the log is in place.
bool WriteScanLogFile(const std::wstring& path, std::u16string_view text);

// The save dialog: owner, proposed file name, title. The chosen path, or nothing when the
// user cancels or the dialog fails.
std::optional<std::wstring> AskScanLogTarget(HWND owner, std::u16string_view proposedName,
                                             std::u16string_view title);

}  // namespace velmora
