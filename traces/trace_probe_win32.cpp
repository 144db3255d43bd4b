// CreateFileW, RegOpenKeyExW and RegQueryValueExW for the trace checks. They only look: files
// are opened for reading with others still allowed to read, keys with KEY_READ.
#include "traces/trace_probe_win32.h"

#include <windows.h>

#include "base/registry_root_win32.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"

namespace velmora {

namespace {

// A field of a record as a terminated text for the API; fields never exceed 259 characters.
class Terminated {
 public:
  explicit Terminated(std::u16string_view text) {
    const std::size_t length = text.size() < kMaxTextLength ? text.size() : kMaxTextLength;
    std::u16string_view::traits_type::copy(buffer_, text.data(), length);
    buffer_[length] = u'\0';
  }
  const wchar_t* Get() const { return AsWide(buffer_); }

 private:
  char16_t buffer_[kMaxTextLength + 1];
};

UniqueRegistryKey OpenKey(RegistryRoot root, std::u16string_view subkey, bool view64) {
  const Terminated path(subkey);
  const REGSAM access = KEY_READ | (view64 ? KEY_WOW64_64KEY : 0);
  UniqueRegistryKey key;
  if (RegOpenKeyExW(PredefinedKey(root), path.Get(), 0, access, key.Receive()) != ERROR_SUCCESS)
    key.Release();
  return key;
}

}  // namespace

bool MachineTraceProbe::FileOpens(std::u16string_view path) {
  const Terminated name(path);
  const UniqueFile file(CreateFileW(name.Get(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid();
}

bool MachineTraceProbe::KeyOpens(RegistryRoot root, std::u16string_view subkey, bool view64) {
  return OpenKey(root, subkey, view64).Valid();
}

bool MachineTraceProbe::ValuePresent(RegistryRoot root, std::u16string_view subkey,
                                     std::u16string_view valueName, bool view64) {
  const UniqueRegistryKey key = OpenKey(root, subkey, view64);
  if (!key) return false;
  const Terminated name(valueName);
  // Room for 260 characters of data; a longer value answers ERROR_MORE_DATA and is present.
  BYTE data[(kMaxTextLength + 1) * sizeof(wchar_t)];
  DWORD size = sizeof data;
  const LONG result = RegQueryValueExW(key.Get(), name.Get(), nullptr, nullptr, data, &size);
  return result == ERROR_SUCCESS || result == ERROR_MORE_DATA;
}

TraceCheckSettings ThisMachineTraceSettings() {
  TraceCheckSettings settings;
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32")) {
    const auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL wow64 = FALSE;
    if (isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64))
      settings.isWow64 = wow64 != FALSE;
  }
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
    settings.osClass = ClassifyWindowsVersion(version.dwMajorVersion, version.dwMinorVersion,
                                              version.wProductType == VER_NT_WORKSTATION);
  }
  return settings;
}

}  // namespace velmora
