#include "fingerprint/module_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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
    calls.push_back("count");
    return Find(id).counted;
  }
  std::vector<std::u16string> GetProcessModulePaths(std::uint32_t id,
                                                    const DriveMapping& mapping) override {
    EXPECT_EQ(mapping.size(), 1u);
    calls.push_back("paths");
    return Find(id).paths;
  }
  OtherViewModules ListOtherViewModules(std::span<const std::uint32_t> ids) override {
    calls.push_back("other");
    askedOther.assign(ids.begin(), ids.end());
    return other;
  }

  std::vector<std::string> calls;
  OtherViewModules other;
  std::vector<std::uint32_t> askedOther;

 private:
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

}  // namespace
}  // namespace velmora
