// Processes, volumes and modules with PSAPI and the volume management calls.
#include "fingerprint/process_modules_win32.h"

#include <windows.h>

#include <psapi.h>  // after windows.h, whose types it uses
#include <winternl.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "base/text_limits.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "fingerprint/drive_path.h"

namespace velmora {

namespace {

constexpr DWORD kNameUnits = kMaxTextLength + 1;
// One unit more than a 259-character name needs, so that a longer name shows itself by
// filling the buffer and is left out rather than cut into the name of another file.
constexpr DWORD kProbeUnits = kNameUnits + 1;
constexpr std::size_t kProcessIdsPerStep = 128;
constexpr std::size_t kModuleHandlesPerStep = 1024;

UniqueProcess OpenForModules(std::uint32_t processId) {
  return UniqueProcess(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
}

// A name the call wrote into `buffer` as `length` units; nothing when it did not fit.
std::optional<std::u16string> FittingName(const wchar_t* buffer, DWORD length) {
  if (length == 0 || length > kMaxTextLength) return std::nullopt;
  return std::u16string(AsUtf16(buffer), length);
}

// The first string of a double-terminated list, bounded by the buffer.
std::u16string FirstOfList(const wchar_t* list, std::size_t units) {
  std::size_t length = 0;
  while (length < units && list[length] != L'\0') ++length;
  return std::u16string(AsUtf16(list), length);
}

}  // namespace

std::uint32_t EnumerateProcessIds(ModuleScan& scan) {
  for (std::size_t multiplier = 1;; ++multiplier) {
    const std::size_t capacity = kProcessIdsPerStep * multiplier;
    std::unique_ptr<DWORD[]> ids(new (std::nothrow) DWORD[capacity]);
    if (!ids) break;
    DWORD bytesReturned = 0;
    if (!EnumProcesses(ids.get(), static_cast<DWORD>(capacity * sizeof(DWORD)), &bytesReturned))
      bytesReturned = 0;
    const std::size_t count = bytesReturned / sizeof(DWORD);
    // A full buffer may have been too small: read again with more room.
    if (count == capacity) continue;
    scan.processIds.assign(ids.get(), ids.get() + count);
    return static_cast<std::uint32_t>(count);
  }
  scan.processIds.clear();
  return 0;
}

void BuildDriveMapping(ModuleScan& scan) {
  scan.driveMapping.clear();
  wchar_t volume[kNameUnits];
  std::size_t volumeCount = 0;
  {
    UniqueFindVolume find(FindFirstVolumeW(volume, kNameUnits));
    if (!find) return;
    do {
      ++volumeCount;
    } while (FindNextVolumeW(find.Get(), volume, kNameUnits));
  }

  UniqueFindVolume find(FindFirstVolumeW(volume, kNameUnits));
  if (!find) return;
  for (std::size_t walked = 0; walked < volumeCount; ++walked) {
    // \\?\Volume{...}\ : the device is looked up without the prefix and the final backslash.
    const std::wstring_view name(volume);
    if (name.size() < 5 || !name.starts_with(L"\\\\?\\") || !name.ends_with(L'\\')) break;
    const std::wstring bare(name.substr(4, name.size() - 5));
    wchar_t device[kNameUnits];
    const DWORD deviceUnits = QueryDosDeviceW(bare.c_str(), device, kNameUnits);
    wchar_t paths[kNameUnits];
    DWORD pathUnits = 0;
    if (!GetVolumePathNamesForVolumeNameW(volume, paths, kNameUnits, &pathUnits)) break;
    if (deviceUnits != 0) {
      DriveMappingEntry entry{FirstOfList(device, deviceUnits), FirstOfList(paths, kNameUnits)};
      // An empty device name would stand for every path.
      if (!entry.deviceName.empty()) scan.driveMapping.push_back(std::move(entry));
    }
    if (!FindNextVolumeW(find.Get(), volume, kNameUnits)) break;
  }
}

std::uint32_t CountProcessModules(std::uint32_t processId) {
  for (std::size_t multiplier = 1;; ++multiplier) {
    const std::size_t capacity = kModuleHandlesPerStep * multiplier;
    std::unique_ptr<HMODULE[]> modules(new (std::nothrow) HMODULE[capacity]);
    const UniqueProcess process = OpenForModules(processId);
    if (!modules || !process) return 0;
    const DWORD bufferBytes = static_cast<DWORD>(capacity * sizeof(HMODULE));
    DWORD bytesNeeded = 0;
    if (!EnumProcessModules(process.Get(), modules.get(), bufferBytes, &bytesNeeded)) return 0;
    if (bytesNeeded <= bufferBytes) return bytesNeeded / sizeof(HMODULE);
  }
}

std::u16string GetProcessImagePath(std::uint32_t processId, const DriveMapping& mapping) {
  const UniqueProcess process = OpenForModules(processId);
  if (process) {
    wchar_t buffer[kProbeUnits];
    const DWORD length = GetProcessImageFileNameW(process.Get(), buffer, kProbeUnits);
    if (auto path = FittingName(buffer, length)) {
      DeviceToDrivePath(*path, mapping);
      return std::move(*path);
    }
  }
  return u"<unknown>";
}

std::vector<std::u16string> GetProcessModulePathsOneByOne(std::uint32_t processId,
                                                          const DriveMapping& mapping) {
  std::vector<std::u16string> paths;
  const UniqueProcess process = OpenForModules(processId);
  if (!process) return paths;
  std::unique_ptr<HMODULE[]> modules(new (std::nothrow) HMODULE[kMaxModulesPerProcess]);
  if (!modules) return paths;
  DWORD bytesNeeded = 0;
  if (!EnumProcessModules(process.Get(), modules.get(),
                          static_cast<DWORD>(kMaxModulesPerProcess * sizeof(HMODULE)),
                          &bytesNeeded))
    return paths;
  std::size_t count = bytesNeeded / sizeof(HMODULE);
  if (count > kMaxModulesPerProcess) count = kMaxModulesPerProcess;
  paths.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i == 0) {
      paths.push_back(GetProcessImagePath(processId, mapping));
      continue;
    }
    wchar_t buffer[kProbeUnits];
    const DWORD length = GetModuleFileNameExW(process.Get(), modules[i], buffer, kProbeUnits);
    if (auto path = FittingName(buffer, length)) paths.push_back(std::move(*path));
  }
  return paths;
}

namespace {

// GetModuleFileNameExW finds each module by walking the process's loader list from its start,
// one remote read per entry, so naming n modules costs n * n / 2 reads (under Wine several
// milliseconds a module at a hundred modules). The list is walked here once instead, two reads
// a module. The walk is taken only when it meets exactly the modules EnumProcessModules gave,
// in the same order; otherwise the paths come from the calls one by one. It reads a process of
// this program's own width: the loader data pointer in the process environment block, the
// load-order list in the loader data, and an entry's base address and full name.
struct LoaderLayout {
  std::size_t pebLoaderData;
  std::size_t loaderLoadOrderList;
  std::size_t entryDllBase;
  std::size_t entryFullName;  // a counted text: length in bytes, room, then the pointer
  std::size_t nameBuffer;     // offset of the pointer inside the counted text
  std::size_t entrySize;      // the bytes read of an entry, up to the end of the full name
};
constexpr LoaderLayout kLoaderLayout = sizeof(void*) == 8
                                           ? LoaderLayout{0x18, 0x10, 0x30, 0x48, 8, 0x58}
                                           : LoaderLayout{0x0C, 0x0C, 0x18, 0x24, 4, 0x2C};

template <typename T>
bool ReadRemote(HANDLE process, std::uintptr_t address, T& value) {
  SIZE_T read = 0;
  return ReadProcessMemory(process, reinterpret_cast<const void*>(address), &value, sizeof value,
                           &read) &&
         read == sizeof value;
}

}  // namespace

std::optional<std::vector<std::u16string>> WalkLoaderList(std::uint32_t processId,
                                                          const DriveMapping& mapping) {
  const UniqueProcess process = OpenForModules(processId);
  if (!process) return std::nullopt;
  std::unique_ptr<HMODULE[]> modules(new (std::nothrow) HMODULE[kMaxModulesPerProcess]);
  if (!modules) return std::nullopt;
  DWORD bytesNeeded = 0;
  PROCESS_BASIC_INFORMATION basic = {};
  ULONG length = 0;
  std::uintptr_t loader = 0;
  if (!EnumProcessModules(process.Get(), modules.get(),
                          static_cast<DWORD>(kMaxModulesPerProcess * sizeof(HMODULE)),
                          &bytesNeeded) ||
      NtQueryInformationProcess(process.Get(), ProcessBasicInformation, &basic, sizeof basic,
                                &length) != 0 ||
      !ReadRemote(
          process.Get(),
          reinterpret_cast<std::uintptr_t>(basic.PebBaseAddress) + kLoaderLayout.pebLoaderData,
          loader))
    return std::nullopt;
  std::size_t count = bytesNeeded / sizeof(HMODULE);
  if (count > kMaxModulesPerProcess) count = kMaxModulesPerProcess;
  const std::uintptr_t head = loader + kLoaderLayout.loaderLoadOrderList;
  std::uintptr_t link = 0;
  if (count == 0 || !ReadRemote(process.Get(), head, link)) return std::nullopt;
  std::vector<std::u16string> paths;
  paths.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t entry[kLoaderLayout.entrySize];
    if (link == head || !ReadRemote(process.Get(), link, entry)) return std::nullopt;
    std::uintptr_t base = 0;
    std::uint16_t nameBytes = 0;
    std::uintptr_t name = 0;
    std::memcpy(&base, entry + kLoaderLayout.entryDllBase, sizeof base);
    std::memcpy(&nameBytes, entry + kLoaderLayout.entryFullName, sizeof nameBytes);
    std::memcpy(&name, entry + kLoaderLayout.entryFullName + kLoaderLayout.nameBuffer, sizeof name);
    std::memcpy(&link, entry, sizeof link);
    if (base != reinterpret_cast<std::uintptr_t>(modules[i])) return std::nullopt;
    if (i == 0) {
      // The main image as GetProcessImagePath names it, in drive form.
      paths.push_back(GetProcessImagePath(processId, mapping));
      continue;
    }
    // As GetModuleFileNameExW with room for 260 units: empty and longer names are left out.
    const std::size_t units = nameBytes / 2;
    if (units == 0 || units > kMaxTextLength) continue;
    std::u16string text(units, u'\0');
    SIZE_T read = 0;
    if (!ReadProcessMemory(process.Get(), reinterpret_cast<const void*>(name), text.data(),
                           units * 2, &read) ||
        read != units * 2)
      return std::nullopt;
    paths.push_back(std::move(text));
  }
  return paths;
}

std::vector<std::u16string> GetProcessModulePaths(std::uint32_t processId,
                                                  const DriveMapping& mapping) {
  if (auto walked = WalkLoaderList(processId, mapping)) return std::move(*walked);
  return GetProcessModulePathsOneByOne(processId, mapping);
}

}  // namespace velmora
