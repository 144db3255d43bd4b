// Processes, volumes and modules with PSAPI and the volume management calls.
#include "fingerprint/process_modules_win32.h"

#include <windows.h>

#include <psapi.h>  // after windows.h, whose types it uses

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

std::vector<std::u16string> GetProcessModulePaths(std::uint32_t processId,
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

}  // namespace velmora
