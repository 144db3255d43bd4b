// The log goes to a temporary file in the target's folder first, so that a failed write (a
// full disk, a file held open, a folder the user may not write) never leaves a cut log under
// the chosen name or destroys the one that was there.
#include "log/scan_log_win32.h"

#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "log/scan_log.h"

namespace velmora {

namespace {

// The folder's path, or empty when the system does not know it.
std::wstring KnownFolderPath(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) result = path;
  CoTaskMemFree(path);
  return result;
}

// A name beside the target that no other run picks at the same moment.
std::wstring TemporaryNameBeside(const std::wstring& path, unsigned attempt) {
  wchar_t suffix[48];
  std::swprintf(suffix, 48, L".%lu-%u.tmp", GetCurrentProcessId(), attempt);
  return path + suffix;
}

// A read-only file is not replaced, as opening it for writing would be refused; a rename
// over it would succeed on some systems.
bool TargetRefused(const std::wstring& path) {
  if (path.empty()) return true;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

// A new file beside the target, under a name no other run holds; `temporary` gets its name.
UniqueFile CreateFileBeside(const std::wstring& path, std::wstring& temporary) {
  UniqueFile file;
  for (unsigned attempt = 0; attempt < 16 && !file; ++attempt) {
    temporary = TemporaryNameBeside(path, attempt);
    file.Reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return file;
}

}  // namespace

bool WriteScanLogFile(const std::wstring& path, std::u16string_view text) {
  return WriteFileReplacing(path, ScanLogBytes(text));
}

bool CanWriteFileAt(const std::wstring& path) {
  if (TargetRefused(path)) return false;
  std::wstring temporary;
  UniqueFile file = CreateFileBeside(path, temporary);
  if (!file) return false;
  file.Reset();
  DeleteFileW(temporary.c_str());
  return true;
}

bool WriteFileReplacing(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  if (TargetRefused(path)) return false;
  std::wstring temporary;
  UniqueFile file = CreateFileBeside(path, temporary);
  if (!file) return false;

  bool written = true;
  std::size_t offset = 0;
  while (written && offset < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - offset, 1u << 20));
    DWORD done = 0;
    written = WriteFile(file.Get(), bytes.data() + offset, chunk, &done, nullptr) && done == chunk;
    offset += done;
  }
  written = written && FlushFileBuffers(file.Get());
  file.Reset();
  if (written && MoveFileExW(temporary.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileW(temporary.c_str());
  return false;
}

std::optional<std::wstring> AskScanLogTarget(HWND owner, std::u16string_view proposedName,
                                             std::u16string_view title,
                                             std::u16string_view logFiles,
                                             std::u16string_view allFiles) {
  wchar_t file[MAX_PATH] = {};
  const std::size_t units = std::min<std::size_t>(proposedName.size(), MAX_PATH - 1);
  std::wmemcpy(file, AsWide(proposedName.data()), units);
  const std::wstring dialogTitle = ToWide(title);
  const std::wstring filter = ToWide(LogSaveFilter(logFiles, allFiles));
  // The user's documents rather than the working directory, which for a program started
  // from a shortcut or by the scheduler is a system folder. Once the user has chosen a
  // folder, the dialog itself remembers that one for this program.
  const std::wstring documents = KnownFolderPath(FOLDERID_Documents);

  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 0;
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrInitialDir = documents.empty() ? nullptr : documents.c_str();
  dialog.lpstrTitle = dialogTitle.c_str();
  dialog.Flags = OFN_OVERWRITEPROMPT;
  dialog.lpstrDefExt = L"log";
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  return std::wstring(file);
}

}  // namespace velmora
