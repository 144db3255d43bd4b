/*
 * Turns the fixed version block of an executable into dotted text held in one function-local
 * static, which ProgramVersionText hands out by reference. BuildProgramVersionText empties that
 * text first and fills it only after every lookup has succeeded, so a failure at any step leaves
 * it empty.
 */
#include "shell/program_version_win32.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <new>

#include "base/format_text.h"

namespace velmora {

namespace {

std::u16string& VersionText() {
  static std::u16string text;
  return text;
}

}  // namespace

void BuildProgramVersionText(const wchar_t* file) {
  VersionText().clear();
  wchar_t path[260] = {};
  if (file != nullptr) {
    // The buffer counts the terminator: a path of 259 units fits, one of 260 would overrun it.
    if (std::wcslen(file) >= 260) return;
    std::wcscpy(path, file);
  } else {
    const DWORD units = GetModuleFileNameW(nullptr, path, 260);
    // A result equal to the buffer size means the path was cut, so it names no usable file.
    if (units == 0 || units >= 260) return;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]);
  if (!block || !GetFileVersionInfoW(path, 0, size, block.get())) return;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // On success `fixed` points into `block`, which must stay alive until the four parts are read.
  if (!VerQueryValueW(block.get(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
      fixed == nullptr || fixedSize < sizeof(VS_FIXEDFILEINFO))
    return;
  char16_t text[64];
  const std::size_t length = FormatText(text, 64, u"%d.%d.%d.%d",
                                        {static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                                         static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                                         static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                                         static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS))});
  VersionText().assign(text, length);
}

const std::u16string& ProgramVersionText() { return VersionText(); }

}  // namespace velmora
