// Writing the scan log file and asking the user where to put it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Writes the text (UTF-16 little-endian, no mark) to `path` so that a reader never finds a
// half-written log under that name: the bytes go to a new file beside the target, which then
// replaces the target in one rename. An existing log is replaced; on any failure nothing is
// left behind and the target is as it was. True when the log is in place.
bool WriteScanLogFile(const std::wstring& path, std::u16string_view text);

// The same for any bytes (the JSON report): a new file beside the target, then one rename.
bool WriteFileReplacing(const std::wstring& path, const std::vector<std::uint8_t>& bytes);

// Whether a file could be written at `path` now: a read-only file or a folder there, or a
// folder that does not exist or may not be written, say no. Tried with a file of its own
// beside the target, which is removed again; the target itself is not touched.
bool CanWriteFileAt(const std::wstring& path);

// The save dialog: owner, proposed file name, title and the filter's two shown texts (log
// files, every file), opening in the user's Documents folder. The chosen path, or nothing
// when the user cancels or the dialog fails.
std::optional<std::wstring> AskScanLogTarget(HWND owner, std::u16string_view proposedName,
                                             std::u16string_view title,
                                             std::u16string_view logFiles,
                                             std::u16string_view allFiles);

}  // namespace velmora
