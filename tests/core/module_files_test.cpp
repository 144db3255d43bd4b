#include "fingerprint/module_files.h"

#include <gtest/gtest.h>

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

  std::vector<std::string> calls;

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

}  // namespace
}  // namespace velmora
