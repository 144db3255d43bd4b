// The Windows side of the removal engine. Every handle, security descriptor and access list
// taken in a call is released before it returns.
#include "clean/removal_platform_win32.h"

#include <windows.h>

#include <aclapi.h>
#include <shlwapi.h>

#include <optional>
#include <string>
#include <vector>

#include "base/registry_root_win32.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"

namespace velmora {

namespace {

// 0x1FFFFF: every standard and object-specific right.
constexpr DWORD kFullControl = 0x1FFFFF;

DWORD GrantFullControl(const std::wstring& objectName, SE_OBJECT_TYPE type, ACCESS_MODE mode,
                       const wchar_t* account) {
  PACL current = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD status = GetNamedSecurityInfoW(objectName.c_str(), type, DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, &current, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) return status;

  EXPLICIT_ACCESSW entry = {};
  entry.grfAccessPermissions = kFullControl;
  entry.grfAccessMode = mode;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.pMultipleTrustee = nullptr;
  entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
  entry.Trustee.ptstrName = const_cast<wchar_t*>(account);

  PACL merged = nullptr;
  status = SetEntriesInAclW(1, &entry, current, &merged);
  if (status == ERROR_SUCCESS) {
    std::wstring name = objectName;  // the call takes a writable name
    status = SetNamedSecurityInfoW(name.data(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   merged, nullptr);
  }
  if (merged != nullptr) LocalFree(merged);
  LocalFree(descriptor);
  return status;
}

// An absolute path, ".." resolved; empty when the system cannot make one.
std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> full(MAX_PATH);
  DWORD units =
      GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (units >= full.size()) {
    full.resize(units + 1);
    units = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (units == 0 || units >= full.size()) return {};
  return std::wstring(full.data(), units);
}

// Short names expanded; nothing when a part of the path cannot be found.
std::optional<std::wstring> ExpandedPath(const std::wstring& path) {
  std::vector<wchar_t> expanded(path.size() + MAX_PATH);
  const DWORD units =
      GetLongPathNameW(path.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
  if (units > 0 && units < expanded.size()) return std::wstring(expanded.data(), units);
  return std::nullopt;
}

// Short names expanded; the path as it is when any part of it cannot be found.
std::wstring LongPath(const std::wstring& path) { return ExpandedPath(path).value_or(path); }

std::wstring Folded(std::wstring path) {
  for (wchar_t& c : path) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c == L'/') c = L'\\';
  }
  return path;
}

// A path as one canonical text to compare: absolute, ".." resolved, short names expanded,
// A-Z lower-cased.
std::wstring CanonicalPath(const std::wstring& path) {
  const std::wstring full = FullPath(path);
  if (full.empty()) return {};
  return Folded(LongPath(full));
}

// The canonical form of a folder with its closing backslash; empty when there is none.
std::wstring FolderPrefix(const std::wstring& folder) {
  if (folder.empty()) return {};
  std::wstring prefix = CanonicalPath(folder);
  if (!prefix.empty() && prefix.back() != L'\\') prefix += L'\\';
  return prefix;
}

std::wstring FolderFrom(UINT(WINAPI* get)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH];
  const UINT units = get(buffer, MAX_PATH);
  return units > 0 && units < MAX_PATH ? std::wstring(buffer, units) : std::wstring();
}

}  // namespace

WindowsRemovalPlatform::WindowsRemovalPlatform() {
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process")));
  BOOL wow64 = FALSE;
  if (isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64) && wow64) {
    regDeleteKeyEx_ = reinterpret_cast<RegDeleteKeyExFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"Advapi32"), "RegDeleteKeyExW")));
    useViewDeletion_ = regDeleteKeyEx_ != nullptr;
  }

  const std::wstring windows = FolderFrom(GetWindowsDirectoryW);
  for (const std::wstring& folder :
       {windows, FolderFrom(GetSystemWindowsDirectoryW), FolderFrom(GetSystemDirectoryW),
        FolderFrom(GetSystemWow64DirectoryW), windows.empty() ? windows : windows + L"\\WinSxS"}) {
    std::wstring prefix = FolderPrefix(folder);
    if (!prefix.empty()) protectedFolders_.push_back(std::move(prefix));
  }
  wchar_t self[MAX_PATH];
  const DWORD selfUnits = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (selfUnits > 0 && selfUnits < MAX_PATH) self_ = CanonicalPath(self);

  // Windows Resource Protection guards files outside the Windows folder too.
  if (HMODULE sfc = LoadLibraryExW(L"sfc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    sfcModule_ = sfc;
    sfcIsFileProtected_ = reinterpret_cast<SfcIsFileProtectedFunction>(
        reinterpret_cast<void*>(GetProcAddress(sfc, "SfcIsFileProtected")));
  }
}

WindowsRemovalPlatform::~WindowsRemovalPlatform() {
  if (sfcModule_ != nullptr) FreeLibrary(static_cast<HMODULE>(sfcModule_));
}

// CanonicalPath, with the folder's long form looked up once per folder: the locations of a
// cleaning run share few folders, and expanding a path costs a directory look-up for every
// part of it. The file's own name is expanded by one look-up in its folder; a file that is
// not there (or a name the look-up would read as a pattern) takes the path as CanonicalPath
// does.
std::wstring WindowsRemovalPlatform::CanonicalFilePath(const std::wstring& path) {
  const std::wstring full = FullPath(path);
  if (full.empty()) return {};
  const std::size_t slash = full.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash + 1 == full.size() ||
      full.find_first_of(L"*?", slash + 1) != std::wstring::npos)
    return Folded(LongPath(full));
  const std::wstring folder = full.substr(0, slash + 1);
  auto found = longFolders_.find(folder);
  if (found == longFolders_.end()) {
    // A folder that cannot be expanded: its paths are taken whole, as they always were.
    std::wstring expanded = ExpandedPath(folder).value_or(std::wstring());
    if (!expanded.empty() && expanded.back() != L'\\' && expanded.back() != L'/') expanded += L'\\';
    found = longFolders_.emplace(folder, std::move(expanded)).first;
  }
  if (found->second.empty()) return Folded(LongPath(full));
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(full.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return Folded(full);
  FindClose(find);
  return Folded(found->second + data.cFileName);
}

bool WindowsRemovalPlatform::IsProtectedFile(std::u16string_view path) {
  const std::wstring canonical = CanonicalFilePath(ToWide(path));
  // A path the system cannot even make absolute is not deleted either.
  if (canonical.empty()) return true;
  for (const std::wstring& folder : protectedFolders_) {
    if (canonical.compare(0, folder.size(), folder) == 0) return true;
  }
  if (!self_.empty() && canonical == self_) return true;
  return sfcIsFileProtected_ != nullptr && sfcIsFileProtected_(nullptr, canonical.c_str());
}

bool WindowsRemovalPlatform::SetNormalAttributes(std::u16string_view path) {
  return SetFileAttributesW(ToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
}

void WindowsRemovalPlatform::GrantFileFullControl(std::u16string_view path,
                                                  std::u16string_view account) {
  const std::wstring name = ToWide(account);
  GrantFullControl(ToWide(path), SE_FILE_OBJECT, GRANT_ACCESS, name.c_str());
}

std::uint32_t WindowsRemovalPlatform::RemoveFile(std::u16string_view path) {
  return DeleteFileW(ToWide(path).c_str()) ? ERROR_SUCCESS : GetLastError();
}

bool WindowsRemovalPlatform::RemoveFileAtRestart(std::u16string_view path) {
  return MoveFileExW(ToWide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

void WindowsRemovalPlatform::GrantKeyFullControl(std::u16string_view objectName) {
  GrantFullControl(ToWide(objectName), SE_REGISTRY_KEY, SET_ACCESS, L"Administrators");
}

PlatformKey WindowsRemovalPlatform::OpenKeyForValues(RegistryRoot root, std::u16string_view path,
                                                     RegistryView view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(PredefinedKey(root), ToWide(path).c_str(), 0,
                    static_cast<REGSAM>(view) | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return 0;
  }
  return reinterpret_cast<PlatformKey>(key);
}

std::uint32_t WindowsRemovalPlatform::DeleteValue(PlatformKey key, std::u16string_view name) {
  return static_cast<std::uint32_t>(
      RegDeleteValueW(reinterpret_cast<HKEY>(key), ToWide(name).c_str()));
}

PlatformKey WindowsRemovalPlatform::OpenKeyForTree(RegistryRoot root, std::u16string_view path,
                                                   RegistryView view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(PredefinedKey(root), ToWide(path).c_str(), 0,
                    static_cast<REGSAM>(view) | KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return 0;
  }
  return reinterpret_cast<PlatformKey>(key);
}

std::optional<std::u16string> WindowsRemovalPlatform::EnumerateSubkey(PlatformKey key,
                                                                      std::uint32_t index) {
  if (key == 0) return std::nullopt;
  wchar_t name[260] = {};
  DWORD units = 260;
  if (RegEnumKeyExW(reinterpret_cast<HKEY>(key), index, name, &units, nullptr, nullptr, nullptr,
                    nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return ToUtf16(std::wstring_view(name, units));
}

void WindowsRemovalPlatform::CloseKey(PlatformKey key) {
  if (key != 0) RegCloseKey(reinterpret_cast<HKEY>(key));
}

std::uint32_t WindowsRemovalPlatform::DeleteKeyInView(RegistryRoot root, std::u16string_view path,
                                                      RegistryView view) {
  if (regDeleteKeyEx_ == nullptr) return ERROR_CALL_NOT_IMPLEMENTED;
  return static_cast<std::uint32_t>(regDeleteKeyEx_(PredefinedKey(root), ToWide(path).c_str(),
                                                    static_cast<unsigned long>(view), 0));
}

std::uint32_t WindowsRemovalPlatform::DeleteKeyTree(RegistryRoot root, std::u16string_view path) {
  return static_cast<std::uint32_t>(SHDeleteKeyW(PredefinedKey(root), ToWide(path).c_str()));
}

}  // namespace velmora
