#include "fingerprint/module_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/std_thread_workers.h"

namespace velmora {
namespace {

struct FakeProcess {
  std::uint32_t id;
  std::uint32_t counted;  // what the counting pass reports
  std::vector<std::u16string> paths;
};

class FakeProcesses final : public ProcessModuleSource {
 public:
  explicit FakeProcesses(std::vector<FakeProcess> processes) : processes_(std::move(processes)) {}

  std::uint32_t EnumerateProcessIds(ModuleScan& scan) override {
    scan.processIds.clear();
    for (const FakeProcess& p : processes_) scan.processIds.push_back(p.id);
    calls.push_back("enumerate");
    return static_cast<std::uint32_t>(processes_.size());
  }
  void BuildDriveMapping(ModuleScan& scan) override {
    scan.driveMapping = {{u"\\Device\\HarddiskVolume1", u"C:\\"}};
    calls.push_back("mapping");
  }
  std::uint32_t CountProcessModules(std::uint32_t id) override {
    Record("count");
    return Find(id).counted;
  }
  std::vector<std::u16string> GetProcessModulePaths(std::uint32_t id,
                                                    const DriveMapping& mapping) override {
    EXPECT_EQ(mapping.size(), 1u);
    // Staggered, the earlier processes take longer: the workers finish them last.
    if (staggered) std::this_thread::sleep_for(std::chrono::milliseconds(3 * (8 - id % 8)));
    Record("paths");
    return Find(id).paths;
  }
  OtherViewModules ListOtherViewModules(std::span<const std::uint32_t> ids) override {
    Record("other");
    askedOther.assign(ids.begin(), ids.end());
    return other;
  }

  std::vector<std::string> calls;
  OtherViewModules other;
  std::vector<std::uint32_t> askedOther;
  bool staggered = false;

 private:
  void Record(const char* call) {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back(call);
  }
  std::mutex mutex_;
  const FakeProcess& Find(std::uint32_t id) const {
    for (const FakeProcess& p : processes_) {
      if (p.id == id) return p;
    }
    ADD_FAILURE() << "unknown process " << id;
    return processes_.front();
  }
  std::vector<FakeProcess> processes_;
};

TEST(CollectModuleFiles, DistinctLowerCasePathsInFirstAppearanceOrder) {
  // The same DLL in ten processes, and paths that differ only in letter case.
  std::vector<FakeProcess> processes;
  for (std::uint32_t id = 1; id <= 10; ++id) {
    processes.push_back(
        {id * 4,
         3,
         {u"C:\\Apps\\Host" + std::u16string(1, char16_t(u'0' + id - 1)) + u".EXE",
          u"C:\\Windows\\System32\\KERNEL32.dll", u"c:\\windows\\system32\\Kernel32.DLL"}});
  }
  FakeProcesses source(processes);
  ModuleScan scan;
  ASSERT_EQ(CollectModuleFiles(scan, source), 11u);
  EXPECT_EQ(scan.processIds.size(), 10u);
  EXPECT_EQ(scan.moduleFiles[0], u"c:\\apps\\host0.exe");
  EXPECT_EQ(scan.moduleFiles[1], u"c:\\windows\\system32\\kernel32.dll");
  EXPECT_EQ(scan.moduleFiles[2], u"c:\\apps\\host1.exe");
  EXPECT_EQ(scan.moduleFiles[10], u"c:\\apps\\host9.exe");
  // Every process is counted before any is collected.
  const std::vector<std::string> firstCalls(source.calls.begin(), source.calls.begin() + 12);
  std::vector<std::string> expected = {"enumerate", "mapping"};
  expected.insert(expected.end(), 10, "count");
  EXPECT_EQ(firstCalls, expected);
}

TEST(CollectModuleFiles, OnlyAsciiLettersAreLowered) {
  EXPECT_EQ(LowerPathCase(u"C:\\ÄÖÜ\\Straße\\ΣΊΣΥΦΟΣ\\X.DLL"), u"c:\\ÄÖÜ\\straße\\ΣΊΣΥΦΟΣ\\x.dll");
  EXPECT_EQ(LowerPathCase(u"@[`{AZaz"), u"@[`{azaz");
}

TEST(CollectModuleFiles, ListStopsAtTheCountedCapacity) {
  // A process that loaded modules between the passes reports more than it counted.
  FakeProcesses source({{1, 2, {u"a.exe", u"b.dll", u"c.dll", u"d.dll"}}, {2, 0, {}}});
  ModuleScan scan;
  EXPECT_EQ(CollectModuleFiles(scan, source), 2u);
  EXPECT_EQ(scan.moduleFiles, (std::vector<std::u16string>{u"a.exe", u"b.dll"}));
}

TEST(CollectModuleFiles, ProcessesWithoutPathsContributeNothing) {
  FakeProcesses source({{1, 0, {}}, {2, 2, {u"<unknown>", u"C:\\X.dll"}}, {3, 0, {}}});
  ModuleScan scan;
  EXPECT_EQ(CollectModuleFiles(scan, source), 2u);
  EXPECT_EQ(scan.moduleFiles, (std::vector<std::u16string>{u"<unknown>", u"c:\\x.dll"}));
}

// The 64-bit processes seen from the 32-bit program: counted as 0, listed by the other view.
OtherViewModules SixtyFourBitView(std::vector<ProcessModuleList> lists) {
  return {std::move(lists), u"c:\\windows\\system32\\", u"c:\\windows\\sysnative\\"};
}

TEST(CollectModuleFiles, OtherViewListsTakeTheirPlaceInProcessOrder) {
  FakeProcesses source({{1, 2, {u"C:\\Apps\\Host32.exe", u"C:\\Windows\\System32\\kernel32.dll"}},
                        {2, 0, {}},
                        {3, 2, {u"C:\\Apps\\Shared.dll", u"C:\\Apps\\Only32.dll"}},
                        {4, 0, {}},
                        {5, 0, {}}});
  source.other = SixtyFourBitView({
      // The main image in device form, as the lister reports it.
      {2,
       {u"\\Device\\HarddiskVolume1\\Apps\\Host64.exe", u"C:\\Windows\\System32\\KERNEL32.DLL",
        u"C:\\Apps\\shared.dll", u"C:\\Windows\\System32\\ntdll.dll"}},
      {4, {}},                         // not readable for the lister either
      {9, {u"C:\\Never\\Asked.exe"}},  // a process that was not asked about
  });
  ModuleScan scan;
  EXPECT_EQ(CollectModuleFiles(scan, source), 6u);
  EXPECT_EQ(source.askedOther, (std::vector<std::uint32_t>{2, 4, 5}));
  EXPECT_EQ(scan.moduleFiles, (std::vector<std::u16string>{
                                  u"c:\\apps\\host32.exe", u"c:\\windows\\system32\\kernel32.dll",
                                  u"c:\\apps\\host64.exe", u"c:\\apps\\shared.dll",
                                  u"c:\\windows\\system32\\ntdll.dll", u"c:\\apps\\only32.dll"}));
  // The system files the 64-bit process names are its own: read through the alias, even the
  // one a 32-bit process named first.
  EXPECT_EQ(scan.moduleReadPaths,
            (std::vector<std::u16string>{u"", u"c:\\windows\\sysnative\\kernel32.dll", u"", u"",
                                         u"c:\\windows\\sysnative\\ntdll.dll", u""}));
  EXPECT_EQ(scan.processesWithPaths, 3u);
  // The other view is asked once, between the passes.
  EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "other"), 1);
  EXPECT_EQ(std::find(source.calls.begin(), source.calls.end(), "other") - source.calls.begin(), 7);
}

TEST(CollectModuleFiles, OnlyTheOtherViewsSystemFilesAreReadElsewhere) {
  const struct {
    std::u16string path;
    std::u16string readPath;
  } cases[] = {
      {u"C:\\Windows\\System32\\drivers\\x.sys", u"c:\\windows\\sysnative\\drivers\\x.sys"},
      {u"C:\\Windows\\System32x\\a.dll", u""},
      {u"C:\\Windows\\SysWOW64\\a.dll", u""},
      {u"C:\\Windows\\System32\\", u""},
      {u"D:\\Windows\\System32\\a.dll", u""},
  };
  for (const auto& c : cases) {
    FakeProcesses source({{1, 0, {}}});
    source.other = SixtyFourBitView({{1, {u"<unknown>", c.path}}});
    ModuleScan scan;
    ASSERT_EQ(CollectModuleFiles(scan, source), 2u);
    const std::u16string readPath = scan.moduleReadPaths.empty() ? u"" : scan.moduleReadPaths[1];
    EXPECT_EQ(readPath, c.readPath) << std::string(c.path.begin(), c.path.end());
  }
  {
    // A full list still learns that a path it holds is the other view's system file.
    FakeProcesses source(
        {{1, 1, {u"C:\\Windows\\System32\\a.dll", u"b.dll", u"c.dll"}}, {2, 0, {}}});
    source.other = SixtyFourBitView({{2, {u"<unknown>", u"C:\\Windows\\System32\\A.DLL"}}});
    ModuleScan scan;
    EXPECT_EQ(CollectModuleFiles(scan, source), 3u);
    ASSERT_EQ(scan.moduleReadPaths.size(), 3u);
    EXPECT_EQ(scan.moduleReadPaths[0], u"c:\\windows\\sysnative\\a.dll");
  }
  // A 32-bit process naming the system folder reads what redirection gives it.
  FakeProcesses source({{1, 1, {u"C:\\Windows\\System32\\a.dll"}}});
  source.other = SixtyFourBitView({});
  ModuleScan scan;
  CollectModuleFiles(scan, source);
  EXPECT_TRUE(scan.moduleReadPaths.empty());
  EXPECT_TRUE(source.askedOther.empty()) << "asked about processes that were read";
}

// What one pass leaves in the scan.
struct Collected {
  std::uint32_t count;
  std::vector<std::uint32_t> processIds;
  std::vector<std::u16string> moduleFiles;
  std::vector<std::u16string> moduleReadPaths;
  std::uint32_t processesWithPaths;
  std::vector<std::uint32_t> askedOther;
  bool operator==(const Collected&) const = default;
};

Collected Collect(const std::vector<FakeProcess>& processes, const OtherViewModules& other,
                  FileWorkers* workers, std::size_t workerCount, bool staggered) {
  FakeProcesses source(processes);
  source.other = other;
  source.staggered = staggered;
  ModuleScan scan;
  const std::uint32_t count = CollectModuleFiles(scan, source, workers, workerCount);
  // Some processes count nothing: the other view is asked for them, once.
  EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "other"), 1);
  return {count,
          scan.processIds,
          scan.moduleFiles,
          scan.moduleReadPaths,
          scan.processesWithPaths,
          source.askedOther};
}

// On workers that finish the processes out of order, with fewer workers than asked for or none,
// the pass collects exactly what one thread reading the processes in turn collects: the same
// order of first appearance, capacity, other-view lists and read paths.
TEST(CollectModuleFiles, OnWorkersCollectsWhatTheSerialPassCollects) {
  std::vector<FakeProcess> many;
  for (std::uint32_t id = 1; id <= 24; ++id) {
    many.push_back({id,
                    id % 5 == 0 ? 0u : 3u,
                    {u"C:\\Apps\\Host" + std::u16string(1, char16_t(u'A' + id)) + u".exe",
                     u"C:\\Windows\\System32\\kernel32.dll",
                     u"C:\\Apps\\Shared" + std::u16string(1, char16_t(u'0' + id % 3)) + u".dll"}});
  }
  // One process reports more than it counted: the capacity cuts the list.
  many[3].paths.push_back(u"C:\\Apps\\Late1.dll");
  many[3].paths.push_back(u"C:\\Apps\\Late2.dll");
  const OtherViewModules other = SixtyFourBitView({
      {5, {u"\\Device\\HarddiskVolume1\\Apps\\Wide5.exe", u"C:\\Windows\\System32\\ntdll.dll"}},
      {15, {u"\\Device\\HarddiskVolume1\\Apps\\Wide15.exe", u"C:\\Apps\\Shared1.dll"}},
  });
  for (const OtherViewModules& view : {OtherViewModules{}, other}) {
    const Collected serial = Collect(many, view, nullptr, 0, false);
    ASSERT_GT(serial.moduleFiles.size(), 20u);
    for (const std::size_t limit : {std::size_t{1000}, std::size_t{2}, std::size_t{0}}) {
      StdThreadWorkers workers;
      workers.startLimit = limit;
      EXPECT_EQ(Collect(many, view, &workers, 6, true), serial) << "start limit " << limit;
    }
  }
}

}  // namespace
}  // namespace velmora
