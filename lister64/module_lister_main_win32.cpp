// The 64-bit module lister. velmora.exe is a 32-bit program, and a 32-bit process cannot list
// the modules of a 64-bit one, so on 64-bit Windows the scanner runs this program for those
// processes. It is started ahead of need and waits: it reads nothing but the request (the
// process identifiers, fingerprint/module_list_answer.h) from its standard input and writes
// nothing but the framed answer to its standard output.
//
// The module paths follow the scanner's own rules (GetProcessModulePaths, compiled in from
// the same source); only the main image stays in device form, since the drive mapping is the
// scanner's. A few processes are read at once; the answer gives them in the request's order.
#include <windows.h>

#include <process.h>
#include <psapi.h>  // after windows.h, whose types it uses

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/unique_handle_win32.h"
#include "fingerprint/module_list_answer.h"
#include "fingerprint/process_modules_win32.h"

namespace velmora {
namespace {

// One walk of each process's loader list (GetProcessModulePaths), not one call a module.
std::vector<std::u16string> ListModulePaths(std::uint32_t processId) {
  return GetProcessModulePaths(processId, DriveMapping());
}

// At most this many processes are read at once.
constexpr std::size_t kMaxListingThreads = 8;

// The processes' lists, read by a few threads side by side, each taking the next process as it
// becomes free; every list lands in its own process's slot.
struct Listing {
  const std::vector<std::uint32_t>* ids = nullptr;
  std::vector<std::vector<std::u16string>>* lists = nullptr;
  std::atomic<std::size_t> next{0};
};

unsigned __stdcall ListSome(void* argument) {
  Listing& listing = *static_cast<Listing*>(argument);
  for (std::size_t i; (i = listing.next.fetch_add(1)) < listing.ids->size();)
    (*listing.lists)[i] = ListModulePaths((*listing.ids)[i]);
  return 0;
}

std::vector<std::vector<std::u16string>> ListAll(const std::vector<std::uint32_t>& ids) {
  std::vector<std::vector<std::u16string>> lists(ids.size());
  Listing listing;
  listing.ids = &ids;
  listing.lists = &lists;
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  std::size_t wanted = system.dwNumberOfProcessors;
  if (wanted > kMaxListingThreads) wanted = kMaxListingThreads;
  if (wanted > ids.size()) wanted = ids.size();
  std::vector<UniqueKernelObject> threads;
  for (std::size_t t = 1; t < wanted; ++t) {
    UniqueKernelObject thread(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ListSome, &listing, 0, nullptr)));
    if (!thread) break;
    threads.push_back(std::move(thread));
  }
  // This thread lists too, so that the lists are made even when no thread starts.
  ListSome(&listing);
  for (const UniqueKernelObject& thread : threads) WaitForSingleObject(thread.Get(), INFINITE);
  return lists;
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

  std::vector<std::uint32_t> ids(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const std::uint8_t* at = idBytes.data() + 4 * i;
    ids[i] = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
             static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
  }
  const std::vector<std::vector<std::u16string>> lists = ListAll(ids);

  std::vector<std::uint8_t> answer;
  AppendModuleListHeader(answer);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    AppendModuleListRecord(answer, ids[i], lists[i]);
    // Written a record at a time, as the request asked them, so the pipe's reader drains the
    // answer as it comes.
    if (!WriteAll(output, answer)) return 4;
    answer.clear();
  }
  return 0;
}

}  // namespace
}  // namespace velmora

int wmain() { return velmora::Run(); }
