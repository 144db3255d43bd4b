// Processes, volumes and modules of the prefix, as this 32-bit program sees them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "fingerprint/module_files.h"
#include "fingerprint/process_modules_win32.h"
#include "win32/test_prefix_win32.h"

namespace velmora {
namespace {

std::u16string OwnImagePath() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return LowerPathCase(std::u16string(AsUtf16(path), length));
}

TEST(ProcessModules, OwnProcessIsListedWithItsImageFirst) {
  ModuleScan scan;
  const std::uint32_t count = EnumerateProcessIds(scan);
  EXPECT_EQ(count, scan.processIds.size());
  EXPECT_NE(std::find(scan.processIds.begin(), scan.processIds.end(), GetCurrentProcessId()),
            scan.processIds.end());

  BuildDriveMapping(scan);
  ASSERT_FALSE(scan.driveMapping.empty());
  const auto drive =
      std::find_if(scan.driveMapping.begin(), scan.driveMapping.end(),
                   [](const DriveMappingEntry& e) { return e.drivePath == u"C:\\"; });
  ASSERT_NE(drive, scan.driveMapping.end());
  EXPECT_TRUE(drive->deviceName.starts_with(u"\\Device\\"));

  // The image path arrives in device form and leaves in drive form.
  EXPECT_EQ(LowerPathCase(GetProcessImagePath(GetCurrentProcessId(), scan.driveMapping)),
            OwnImagePath());
  EXPECT_EQ(GetProcessImagePath(GetCurrentProcessId(), {}).substr(0, 8), u"\\Device\\");

  const std::vector<std::u16string> paths =
      GetProcessModulePaths(GetCurrentProcessId(), scan.driveMapping);
  ASSERT_GT(paths.size(), 2u);
  EXPECT_EQ(LowerPathCase(paths[0]), OwnImagePath());
  EXPECT_GE(CountProcessModules(GetCurrentProcessId()), paths.size());
  wchar_t kernel[MAX_PATH];
  const DWORD kernelLength =
      GetModuleFileNameW(GetModuleHandleW(L"kernel32.dll"), kernel, MAX_PATH);
  EXPECT_NE(std::find(paths.begin(), paths.end(), std::u16string(AsUtf16(kernel), kernelLength)),
            paths.end());
}

TEST(ProcessModules, ReadableProcessesContributeAndOthersNothing) {
  // No such process: no count, no paths, and its image is unknown.
  constexpr std::uint32_t kNoProcess = 0xFFFFFFF0u;
  EXPECT_EQ(CountProcessModules(kNoProcess), 0u);
  EXPECT_TRUE(GetProcessModulePaths(kNoProcess, {}).empty());
  EXPECT_EQ(GetProcessImagePath(kNoProcess, {}), u"<unknown>");

  // What this 32-bit program can list of the prefix's other processes.
  const struct {
    TestPrefix prefix;
    bool wideProcessesRun;  // 64-bit service processes, whose modules cannot be listed
  } kOthers[] = {
      {TestPrefix::k64Bit, true},
      {TestPrefix::k32Bit, false},
  };
  const auto& others = ForThisPrefix(kOthers);
  ModuleScan scan;
  EnumerateProcessIds(scan);
  std::size_t wide = 0;
  std::size_t readable = 0;
  for (const std::uint32_t id : scan.processIds) {
    const UniqueProcess process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    BOOL wow64 = FALSE;
    if (!process || !IsWow64Process(process.Get(), &wow64)) continue;
    const bool isWide = others.wideProcessesRun && !wow64;
    if (isWide) {
      ++wide;
      EXPECT_EQ(CountProcessModules(id), 0u) << id;
      EXPECT_TRUE(GetProcessModulePaths(id, {}).empty()) << id;
    } else {
      ++readable;
      EXPECT_GT(CountProcessModules(id), 0u) << id;
      EXPECT_FALSE(GetProcessModulePaths(id, {}).empty()) << id;
    }
  }
  EXPECT_EQ(wide > 0, others.wideProcessesRun);
  // Beside this one, the 32-bit prefix's own service processes.
  EXPECT_GT(readable, others.wideProcessesRun ? 0u : 1u);
}

// The one walk of the loader list names exactly what one GetModuleFileNameExW call a module
// names, in the same order, for every process this program can read (this one with its many
// DLLs among them).
TEST(ProcessModules, LoaderWalkGivesWhatTheCallsOneByOneGive) {
  ModuleScan scan;
  EnumerateProcessIds(scan);
  BuildDriveMapping(scan);
  std::size_t compared = 0;
  for (const std::uint32_t id : scan.processIds) {
    const std::vector<std::u16string> oneByOne =
        GetProcessModulePathsOneByOne(id, scan.driveMapping);
    const std::vector<std::u16string> walked = GetProcessModulePaths(id, scan.driveMapping);
    // A process may load or unload a module between the two calls: ask once more.
    if (walked != oneByOne && walked != GetProcessModulePathsOneByOne(id, scan.driveMapping)) {
      ADD_FAILURE() << "process " << id << ": " << walked.size() << " paths walked, "
                    << oneByOne.size() << " one by one";
    }
    if (!oneByOne.empty()) ++compared;
  }
  EXPECT_GE(compared, 1u);
  // The walk itself, not its fallback, gave this process's list.
  const auto own = WalkLoaderList(GetCurrentProcessId(), scan.driveMapping);
  ASSERT_TRUE(own.has_value());
  EXPECT_GT(own->size(), 10u);
  EXPECT_EQ(*own, GetProcessModulePathsOneByOne(GetCurrentProcessId(), scan.driveMapping));
}

TEST(TestPrefix, IsTheOneTheHarnessNamed) { EXPECT_EQ(CurrentTestPrefix(), PlatformTestPrefix()); }

}  // namespace
}  // namespace velmora
