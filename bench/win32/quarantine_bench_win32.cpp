// The cost of the quarantine: the same planted objects (files of 16 KiB and registry keys
// with a subkey and a few values) cleaned by the real engine with and without saving them
// first, in interleaved runs in one process and prefix. Prints cleaning_with_quarantine_ms
// and cleaning_without_quarantine_ms (the fastest run of each).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/wide_text_win32.h"
#include "clean/cleaning_run.h"
#include "clean/quarantine_win32.h"
#include "clean/removal_platform_win32.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

// Cleans the same planted files and registry keys twice per run, first without a quarantine and
// then with one, and keeps the fastest time of each. Plant creates the objects and returns the
// matching target list for CleanLocations; since cleaning removes them, it is called again before
// each timed part. Planting and emptying the quarantine folder stay outside the clock. The left
// counts of all the calls are added up, and a nonzero sum ends the program with 1 and no figures.
constexpr int kFiles = 200;
constexpr int kKeys = 200;
constexpr int kRuns = 5;
const std::wstring kKeyRoot = L"Software\\VelmoraQuarantineBench";

std::wstring FilePath(const std::wstring& folder, int i) {
  return folder + L"\\object" + std::to_wstring(i) + L".dll";
}

std::wstring KeyPath(int i) { return kKeyRoot + L"\\Key" + std::to_wstring(i); }

std::vector<CleaningTarget> Plant(const std::wstring& folder) {
  std::vector<std::uint8_t> bytes(16384);
  // The stored low byte runs through all 256 values before it repeats, since 13 is odd; i = 20
  // gives 260, stored as 4.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
  std::vector<CleaningTarget> targets;
  for (int i = 0; i < kFiles; ++i) {
    HANDLE file = CreateFileW(FilePath(folder, i).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // The second field is the list's size before the push, so the files get 0 to 199 and the keys
    // below continue with 200 to 399.
    targets.push_back({1, static_cast<std::uint32_t>(targets.size()), ToUtf16(FilePath(folder, i)),
                       LocationKind::kFile, FoundInView::kNone, u"adware.bench"});
  }
  for (int i = 0; i < kKeys; ++i) {
    HKEY key = nullptr;
    // Creating Sub also creates its missing parent, so the second RegCreateKeyExW below opens that
    // existing key to add its values.
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, (KeyPath(i) + L"\\Sub").c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    const DWORD value = 1;
    RegSetValueExW(key, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(i).c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    // The size is in bytes and includes the terminating null: 11 characters of two bytes each make
    // 22.
    RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"C:\\x\\y.dll"), 22);
    RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
    // k32 has to agree with KEY_WOW64_32KEY above, the view in which the key was planted.
    targets.push_back({1, static_cast<std::uint32_t>(targets.size()),
                       u"HKEY_LOCAL_MACHINE\\" + ToUtf16(KeyPath(i)), LocationKind::kRegistryKey,
                       FoundInView::k32, u"adware.bench"});
  }
  return targets;
}

// The runs before: each measured run starts from an empty quarantine, as the one without a
// quarantine starts from nothing.
void EmptyQuarantine() {
  std::u16string error;
  const std::optional<std::wstring> folder = QuarantineFolder(false, error);
  if (!folder) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((*folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // The search also returns the . and .. entries, which this test skips along with any
    // subfolder. Deletion is tried on every other entry directly in the folder, whatever put it
    // there.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      DeleteFileW((*folder + L"\\" + found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"velmora_quarantine_bench";
  CreateDirectoryW(folder.c_str(), nullptr);
  WindowsRemovalPlatform platform;

  double with = 1e9, without = 1e9;
  std::uint32_t left = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<CleaningTarget> targets = Plant(folder);
    auto start = Clock::now();
    left += CleanLocations(targets, platform, nullptr, platform.UseViewDeletion()).left;
    without = std::min(without, Seconds(start));

    targets = Plant(folder);
    start = Clock::now();
    {
      // Built and destroyed inside the timed part, so whatever its constructor and destructor do
      // is counted; the braces end its life before the clock is read.
      CleaningQuarantine quarantine;
      left += CleanLocations(targets, platform, &quarantine.Get(), platform.UseViewDeletion()).left;
    }
    with = std::min(with, Seconds(start));
    EmptyQuarantine();
  }
  if (left != 0) {
    std::fprintf(stderr, "quarantine bench: %u locations were left\n", left);
    return 1;
  }
  std::printf("cleaning_with_quarantine_ms = %.1f\ncleaning_without_quarantine_ms = %.1f\n",
              with * 1000, without * 1000);
  return 0;
}
