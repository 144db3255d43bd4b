// Reading the version block of a file and the values in it.
#include "fingerprint/version_resource_win32.h"

#include <windows.h>

#include <new>

#include "base/wide_text_win32.h"

namespace velmora {

namespace {

// A value pointer the call returned, with the bytes of the block that follow it.
std::optional<std::span<const std::uint8_t>> InBlock(const std::uint8_t* block,
                                                     std::uint32_t blockSize, const void* value) {
  const auto* start = static_cast<const std::uint8_t*>(value);
  if (start < block || start > block + blockSize) return std::nullopt;
  return std::span<const std::uint8_t>(start, static_cast<std::size_t>(block + blockSize - start));
}

}  // namespace

VersionLanguages CurrentVersionLanguages() {
  VersionLanguages languages;
  languages.thread = LANGIDFROMLCID(GetThreadLocale());
  languages.userInterface = GetUserDefaultUILanguage();
  languages.user = GetUserDefaultLangID();
  languages.system = GetSystemDefaultLangID();
  return languages;
}

FileVersionResource::FileVersionResource(const std::u16string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(AsWide(path.c_str()), &ignored);
  if (size == 0) return;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]);
  if (!block || !GetFileVersionInfoW(AsWide(path.c_str()), 0, size, block.get())) return;
  block_ = std::move(block);
  blockSize_ = size;
}

std::optional<std::span<const std::uint8_t>> FileVersionResource::Translations() {
  void* value = nullptr;
  UINT sizeBytes = 0;
  if (!block_ || !VerQueryValueW(block_.get(), L"\\VarFileInfo\\Translation", &value, &sizeBytes))
    return std::nullopt;
  // A length that claims more than the block holds is cut at the block's end.
  const auto bytes = InBlock(block_.get(), blockSize_, value);
  if (!bytes) return std::nullopt;
  return bytes->first(sizeBytes < bytes->size() ? sizeBytes : bytes->size());
}

std::optional<std::u16string> FileVersionResource::StringValue(std::u16string_view subBlock) {
  const std::wstring name = ToWide(subBlock);
  void* value = nullptr;
  UINT units = 0;
  // A value declared with length 0 still has its text where the call points.
  if (!block_ || !VerQueryValueW(block_.get(), name.c_str(), &value, &units) || value == nullptr)
    return std::nullopt;
  // The value runs to its terminator, which a damaged resource may lack: never past the block.
  const auto bytes = InBlock(block_.get(), blockSize_, value);
  if (!bytes) return std::nullopt;
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
    const auto unit = static_cast<char16_t>((*bytes)[i] | (*bytes)[i + 1] << 8);
    if (unit == u'\0') break;
    text += unit;
  }
  return text;
}

}  // namespace velmora
