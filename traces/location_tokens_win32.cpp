// Reading the token sources with the registry and environment calls.
#include "traces/location_tokens_win32.h"

#include <windows.h>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"

namespace velmora {

namespace {

constexpr DWORD kTextUnits = kMaxTextLength + 1;

UniqueRegistryKey OpenTokenKey(TokenKey key) {
  HKEY root = HKEY_LOCAL_MACHINE;
  const wchar_t* path = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
  if (key == TokenKey::kWindowsNtCurrentVersion) {
    path = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";
  } else if (key == TokenKey::kShellFolders) {
    root = HKEY_CURRENT_USER;
    path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\";
  }
  UniqueRegistryKey opened;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, opened.Receive()) != ERROR_SUCCESS) opened.Release();
  return opened;
}

}  // namespace

std::uint32_t RegistryLocationTokenSource::CountStringValues(TokenKey key) {
  const UniqueRegistryKey opened = OpenTokenKey(key);
  if (!opened) return 0;
  std::uint32_t count = 0;
  wchar_t name[kTextUnits];
  for (DWORD index = 0;; ++index) {
    DWORD nameUnits = kTextUnits;
    DWORD type = 0;
    const LONG result =
        RegEnumValueW(opened.Get(), index, name, &nameUnits, nullptr, &type, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    // A name that does not fit is still a value; only the end of the list stops the count.
    if (result == ERROR_SUCCESS || result == ERROR_MORE_DATA)
      count += (type == REG_SZ || type == REG_EXPAND_SZ);
    else
      break;
  }
  return count;
}

void RegistryLocationTokenSource::ReadValues(
    TokenKey key, const std::function<bool(const TokenRegistryValue&)>& visit) {
  const UniqueRegistryKey opened = OpenTokenKey(key);
  if (!opened) return;
  wchar_t name[kTextUnits];
  // Room for 260 characters plus one so that data without a terminator still ends in one.
  wchar_t data[kTextUnits + 1];
  for (DWORD index = 0;; ++index) {
    DWORD nameUnits = kTextUnits;
    if (RegEnumValueW(opened.Get(), index, name, &nameUnits, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      return;
    DWORD type = 0;
    DWORD dataBytes = kTextUnits * sizeof(wchar_t);
    const LONG read = RegQueryValueExW(opened.Get(), name, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data), &dataBytes);
    TokenRegistryValue value{{AsUtf16(name), nameUnits}, type, read == ERROR_SUCCESS, {}};
    if (value.dataRead) {
      data[dataBytes / sizeof(wchar_t)] = L'\0';
      value.data = std::u16string_view(AsUtf16(data));
    }
    if (!visit(value)) return;
  }
}

std::optional<std::u16string> RegistryLocationTokenSource::TempPath() {
  wchar_t path[kTextUnits];
  const DWORD length = GetTempPathW(kTextUnits, path);
  if (length == 0 || length >= kTextUnits) return std::nullopt;
  return ToUtf16({path, length});
}

std::optional<std::u16string> RegistryLocationTokenSource::UserProfile() {
  wchar_t profile[kTextUnits];
  const DWORD length = GetEnvironmentVariableW(L"userprofile", profile, kTextUnits);
  if (length == 0 || length >= kTextUnits) return std::nullopt;
  return ToUtf16({profile, length});
}

}  // namespace velmora
