// A cleaning run over 1,000 files and 1,000 registry keys against bare DeleteFileW and
// RegDeleteKeyExW of the same objects, in the same process and prefix. Prints cleaning_ms,
// bare_delete_ms (the fastest of several interleaved runs each) and, for the cleaning run,
// the share of its time each platform call took.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/wide_text_win32.h"
#include "clean/removal_engine.h"
#include "clean/removal_platform_win32.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

// Plants the same read-only files and 32-bit registry keys before each timed loop, then removes
// them once through RemoveLocation and once with bare Win32 calls, keeping the fastest time of
// each. RemoveLocation works on a TimingPlatform, which forwards each call to the real platform
// and adds its duration to a map under a label. Planting happens before the clock starts, so it is
// not counted. Locations the engine does not remove are tallied over all runs, and a nonzero tally
// ends the program with 1 before the figures are printed.
constexpr int kObjects = 1000;
constexpr int kRuns = 3;
const std::wstring kKeyRoot = L"Software\\VelmoraCleaningBench";

// Adds up the time spent in each call of the real platform.
class TimingPlatform final : public RemovalPlatform {
 public:
  explicit TimingPlatform(WindowsRemovalPlatform& real) : real_(real) {}
  // Sums by label, kept until the caller clears them. No lock guards the map, so calls must come
  // from one thread at a time.
  std::map<std::string, double> seconds;

  // Adds the duration of call to the label's sum, which operator[] starts at zero. The result is
  // held in a variable so that the clock is read before returning, which means call cannot return
  // void; the void overrides below return a dummy 0 for that reason.
  template <typename Call>
  auto Time(const char* name, Call call) {
    const auto start = Clock::now();
    auto result = call();
    seconds[name] += std::chrono::duration<double>(Clock::now() - start).count();
    return result;
  }

  bool IsProtectedFile(std::u16string_view p) override {
    return Time("protected check", [&] { return real_.IsProtectedFile(p); });
  }
  bool SetNormalAttributes(std::u16string_view p) override {
    return Time("attributes", [&] { return real_.SetNormalAttributes(p); });
  }
  void GrantFileFullControl(std::u16string_view p, std::u16string_view a) override {
    Time("file access list", [&] {
      real_.GrantFileFullControl(p, a);
      return 0;
    });
  }
  std::uint32_t RemoveFile(std::u16string_view p) override {
    return Time("file delete", [&] { return real_.RemoveFile(p); });
  }
  bool RemoveFileAtRestart(std::u16string_view p) override {
    return Time("restart", [&] { return real_.RemoveFileAtRestart(p); });
  }
  void GrantKeyFullControl(std::u16string_view n) override {
    Time("key access list", [&] {
      real_.GrantKeyFullControl(n);
      return 0;
    });
  }
  PlatformKey OpenKeyForValues(RegistryRoot r, std::u16string_view p, RegistryView v) override {
    return Time("key open", [&] { return real_.OpenKeyForValues(r, p, v); });
  }
  std::uint32_t DeleteValue(PlatformKey k, std::u16string_view n) override {
    return Time("value delete", [&] { return real_.DeleteValue(k, n); });
  }
  // Shares its label with OpenKeyForValues, so both kinds of open add up to one line of output;
  // the two key deletions below are merged in the same way.
  PlatformKey OpenKeyForTree(RegistryRoot r, std::u16string_view p, RegistryView v) override {
    return Time("key open", [&] { return real_.OpenKeyForTree(r, p, v); });
  }
  std::optional<std::u16string> EnumerateSubkey(PlatformKey k, std::uint32_t i) override {
    return Time("key enumerate", [&] { return real_.EnumerateSubkey(k, i); });
  }
  void CloseKey(PlatformKey k) override {
    Time("key close", [&] {
      real_.CloseKey(k);
      return 0;
    });
  }
  std::uint32_t DeleteKeyInView(RegistryRoot r, std::u16string_view p, RegistryView v) override {
    return Time("key delete", [&] { return real_.DeleteKeyInView(r, p, v); });
  }
  std::uint32_t DeleteKeyTree(RegistryRoot r, std::u16string_view p) override {
    return Time("key delete", [&] { return real_.DeleteKeyTree(r, p); });
  }

  WindowsRemovalPlatform& real_;
};

std::wstring FilePath(const std::wstring& folder, int i) {
  return folder + L"\\object" + std::to_wstring(i) + L".dll";
}
std::wstring KeyPath(int i) { return kKeyRoot + L"\\Key" + std::to_wstring(i); }

void Plant(const std::wstring& folder) {
  for (int i = 0; i < kObjects; ++i) {
    // The creating handle can still write to a file made read-only here. CREATE_ALWAYS is refused
    // on an existing read-only file, so the previous loop must have removed its files before this
    // runs again.
    HANDLE file = CreateFileW(FilePath(folder, i).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_READONLY, nullptr);
    DWORD written = 0;
    WriteFile(file, "MZ", 2, &written, nullptr);
    CloseHandle(file);
    HKEY key = nullptr;
    // Creates missing parent keys too. The bare loop must name the same 32-bit view when it
    // deletes the key.
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(i).c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    RegCloseKey(key);
  }
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"velmora_cleaning_bench";
  CreateDirectoryW(folder.c_str(), nullptr);
  WindowsRemovalPlatform real;
  TimingPlatform timed(real);

  double cleaning = 1e9, bare = 1e9;
  int left = 0;
  for (int run = 0; run < kRuns; ++run) {
    Plant(folder);
    // Cleared for each run, so the shares printed at the end describe the last run, while cleaning
    // holds the fastest time.
    timed.seconds.clear();
    auto start = Clock::now();
    for (int i = 0; i < kObjects; ++i) {
      left += !CountsAsRemoved(
          RemoveLocation(timed, real.UseViewDeletion(), ToUtf16(FilePath(folder, i)), 1));
      left += !CountsAsRemoved(RemoveLocation(timed, real.UseViewDeletion(),
                                              u"HKEY_LOCAL_MACHINE\\" + ToUtf16(KeyPath(i)), 3));
    }
    cleaning = std::min(cleaning, Seconds(start));

    Plant(folder);
    start = Clock::now();
    for (int i = 0; i < kObjects; ++i) {
      const std::wstring file = FilePath(folder, i);
      // DeleteFileW refuses a read-only file, so the planted attribute has to go first.
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(file.c_str());
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, KeyPath(i).c_str(), KEY_WOW64_32KEY, 0);
    }
    bare = std::min(bare, Seconds(start));
  }
  if (left != 0) {
    std::fprintf(stderr, "cleaning bench: %d locations were left\n", left);
    return 1;
  }
  std::printf("cleaning_ms = %.1f\nbare_delete_ms = %.1f\n", cleaning * 1000, bare * 1000);
  double total = 0;
  // The divisor is the time spent inside platform calls, not the whole run: two labels with 0.3 s
  // and 0.1 s print 0.75 and 0.25.
  for (const auto& [name, seconds] : timed.seconds) total += seconds;
  for (const auto& [name, seconds] : timed.seconds) {
    std::printf("cleaning step %s = %.2f\n", name.c_str(), seconds / total);
  }
  return 0;
}
