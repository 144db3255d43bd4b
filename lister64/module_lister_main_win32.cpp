// The 64-bit module lister. velmora.exe is a 32-bit program, and a 32-bit process cannot list
// the modules of a 64-bit one, so on 64-bit Windows the scanner runs this program for those
// processes. It reads nothing but its command line and writes nothing but the framed answer
// (fingerprint/module_list_answer.h) to its standard output.
//
//   velmora_lister64.exe <process id>...
//
// The module paths follow the scanner's own rules (GetProcessModulePaths, compiled in from
// the same source); only the main image stays in device form, since the drive mapping is the
// scanner's.
#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "fingerprint/module_list_answer.h"
#include "fingerprint/process_modules_win32.h"

namespace velmora {
namespace {

// A decimal process identifier, digits only, at most 2^32 - 1.
bool ParseProcessId(std::wstring_view text, std::uint32_t& id) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  if (value > 0xFFFFFFFFu) return false;
  id = static_cast<std::uint32_t>(value);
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

int Run(int argc, wchar_t** argv) {
  std::vector<std::uint32_t> ids;
  for (int i = 1; i < argc; ++i) {
    std::uint32_t id = 0;
    if (!ParseProcessId(argv[i], id)) return 2;
    ids.push_back(id);
  }
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return 3;
  std::vector<std::uint8_t> answer;
  AppendModuleListHeader(answer);
  const DriveMapping noMapping;
  for (const std::uint32_t id : ids) {
    AppendModuleListRecord(answer, id, GetProcessModulePaths(id, noMapping));
    // Written a record at a time, so the pipe's reader drains it while the rest is listed.
    if (!WriteAll(output, answer)) return 4;
    answer.clear();
  }
  return WriteAll(output, answer) ? 0 : 4;
}

}  // namespace
}  // namespace velmora

int wmain(int argc, wchar_t** argv) { return velmora::Run(argc, argv); }
