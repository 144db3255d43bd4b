// The 64-bit module lister. velmora.exe is a 32-bit program, and a 32-bit process cannot list
// the modules of a 64-bit one, so on 64-bit Windows the scanner runs this program for those
// processes. It is started ahead of need and waits: it reads nothing but the request (the
// process identifiers, fingerprint/module_list_answer.h) from its standard input and writes
// nothing but the framed answer to its standard output.
//
// The module paths follow the scanner's own rules (GetProcessModulePaths, compiled in from
// the same source); only the main image stays in device form, since the drive mapping is the
// scanner's.
#include <windows.h>

#include <psapi.h>  // after windows.h, whose types it uses
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "base/text_limits.h"
#include "fingerprint/module_list_answer.h"
#include "fingerprint/process_modules_win32.h"

namespace velmora {
namespace {

// GetModuleFileNameExW finds each module by walking the process's loader list from its start,
// one remote read per entry, so naming n modules costs n * n / 2 reads: under Wine about 1.5 ms
// a module. The list is walked here once instead, two reads a module. The walk is taken only
// when it meets exactly the modules EnumProcessModules gave, in the same order; otherwise the
// paths come from GetProcessModulePaths itself. Offsets: the 64-bit PEB's loader data pointer,
// the load-order list in the loader data, and an entry's base address and full name.
constexpr std::size_t kPebLoaderData = 0x18;
constexpr std::size_t kLoaderLoadOrderList = 0x10;
constexpr std::size_t kEntryDllBase = 0x30;
constexpr std::size_t kEntryFullName = 0x48;
constexpr std::size_t kEntrySize = 0x58;

template <typename T>
bool ReadRemote(HANDLE process, std::uintptr_t address, T& value) {
  SIZE_T read = 0;
  return ReadProcessMemory(process, reinterpret_cast<const void*>(address), &value, sizeof value,
                           &read) &&
         read == sizeof value;
}

std::optional<std::vector<std::u16string>> WalkLoaderList(std::uint32_t processId) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (process == nullptr) return std::nullopt;
  std::optional<std::vector<std::u16string>> result;
  std::vector<HMODULE> modules(kMaxModulesPerProcess);
  DWORD bytesNeeded = 0;
  PROCESS_BASIC_INFORMATION basic = {};
  ULONG length = 0;
  std::uintptr_t loader = 0;
  if (EnumProcessModules(process, modules.data(),
                         static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &bytesNeeded) &&
      NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &length) ==
          0 &&
      ReadRemote(process, reinterpret_cast<std::uintptr_t>(basic.PebBaseAddress) + kPebLoaderData,
                 loader)) {
    std::size_t count = bytesNeeded / sizeof(HMODULE);
    if (count > kMaxModulesPerProcess) count = kMaxModulesPerProcess;
    const std::uintptr_t head = loader + kLoaderLoadOrderList;
    std::uintptr_t link = 0;
    std::vector<std::u16string> paths;
    paths.push_back(GetProcessImagePath(processId, DriveMapping()));
    bool walked = count > 0 && ReadRemote(process, head, link);
    for (std::size_t i = 0; walked && i < count; ++i) {
      std::uint8_t entry[kEntrySize];
      if (link == head || !ReadRemote(process, link, entry)) {
        walked = false;
        break;
      }
      std::uintptr_t base = 0;
      std::uint16_t nameBytes = 0;
      std::uintptr_t name = 0;
      std::memcpy(&base, entry + kEntryDllBase, sizeof base);
      std::memcpy(&nameBytes, entry + kEntryFullName, sizeof nameBytes);
      std::memcpy(&name, entry + kEntryFullName + 8, sizeof name);
      std::memcpy(&link, entry, sizeof link);
      if (base != reinterpret_cast<std::uintptr_t>(modules[i])) {
        walked = false;
        break;
      }
      if (i == 0) continue;  // the main image, named above
      // As GetModuleFileNameExW with room for 260 units: empty and longer names are left out.
      const std::size_t units = nameBytes / 2;
      if (units == 0 || units > kMaxTextLength) continue;
      std::u16string text(units, u'\0');
      SIZE_T read = 0;
      if (!ReadProcessMemory(process, reinterpret_cast<const void*>(name), text.data(), units * 2,
                             &read) ||
          read != units * 2) {
        walked = false;
        break;
      }
      paths.push_back(std::move(text));
    }
    if (walked) result = std::move(paths);
  }
  CloseHandle(process);
  return result;
}

std::vector<std::u16string> ListModulePaths(std::uint32_t processId) {
  if (auto walked = WalkLoaderList(processId)) return std::move(*walked);
  return GetProcessModulePaths(processId, DriveMapping());
}

// Exactly `size` bytes from the pipe; false at its end or on an error.
bool ReadExactly(HANDLE input, std::uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    DWORD read = 0;
    if (!ReadFile(input, bytes + done, static_cast<DWORD>(size - done), &read, nullptr) ||
        read == 0)
      return false;
    done += read;
  }
  return true;
}

bool WriteAll(HANDLE output, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD piece = left < (1u << 20) ? static_cast<DWORD>(left) : (1u << 20);
    DWORD written = 0;
    if (!WriteFile(output, bytes.data() + done, piece, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

int Run() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE || output == nullptr ||
      output == INVALID_HANDLE_VALUE)
    return 3;
  std::uint8_t header[kModuleListRequestHeaderSize];
  if (!ReadExactly(input, header, sizeof header)) return 2;
  const auto count = ModuleListRequestCount(header);
  if (!count) return 2;
  std::vector<std::uint8_t> idBytes(*count * 4);
  if (!ReadExactly(input, idBytes.data(), idBytes.size())) return 2;

  std::vector<std::uint8_t> answer;
  AppendModuleListHeader(answer);
  for (std::size_t i = 0; i < *count; ++i) {
    const std::uint8_t* at = idBytes.data() + 4 * i;
    const std::uint32_t id =
        static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
        static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    AppendModuleListRecord(answer, id, ListModulePaths(id));
    // Written a record at a time, so the pipe's reader drains it while the rest is listed.
    if (!WriteAll(output, answer)) return 4;
    answer.clear();
  }
  return 0;
}

}  // namespace
}  // namespace velmora

int wmain() { return velmora::Run(); }
