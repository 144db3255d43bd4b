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

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fingerprint/module_list_answer.h"
#include "fingerprint/process_modules_win32.h"

namespace velmora {
namespace {

// One walk of each process's loader list (GetProcessModulePaths), not one call a module.
std::vector<std::u16string> ListModulePaths(std::uint32_t processId) {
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
