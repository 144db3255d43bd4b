// The 64-bit module lister's answer is outside input: whatever the lister (or anything that
// took its place) writes must be refused or give lists that keep the 32-bit rules, and the
// merge into the module file list must keep its own. The first byte picks how many process
// identifiers were asked for (up to 7), the next four bytes each give one, the rest is the
// answer.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "fingerprint/module_files.h"
#include "fingerprint/module_list_answer.h"

namespace {

using velmora::ProcessModuleList;

class AnsweredProcesses final : public velmora::ProcessModuleSource {
 public:
  AnsweredProcesses(std::span<const std::uint32_t> ids, std::vector<ProcessModuleList> lists)
      : ids_(ids.begin(), ids.end()), lists_(std::move(lists)) {}
  std::uint32_t EnumerateProcessIds(velmora::ModuleScan& scan) override {
    scan.processIds = ids_;
    return static_cast<std::uint32_t>(ids_.size());
  }
  void BuildDriveMapping(velmora::ModuleScan& scan) override {
    scan.driveMapping = {{u"\\Device\\HarddiskVolume1", u"C:\\"}};
  }
  // Every other process is 32-bit and has one module.
  std::uint32_t CountProcessModules(std::uint32_t id) override { return id % 2; }
  std::vector<std::u16string> GetProcessModulePaths(std::uint32_t id,
                                                    const velmora::DriveMapping&) override {
    if (id % 2 == 0) return {};
    return {u"C:\\Windows\\System32\\Kernel32.dll"};
  }
  velmora::OtherViewModules ListOtherViewModules(std::span<const std::uint32_t>) override {
    return {lists_, u"c:\\windows\\system32\\", u"c:\\windows\\sysnative\\"};
  }

 private:
  std::vector<std::uint32_t> ids_;
  std::vector<ProcessModuleList> lists_;
};

bool KeepsRules(const std::u16string& path) {
  return !path.empty() && path.size() <= 259 && path.find(u'\0') == std::u16string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t idCount = data[0] % 8;
  if (size - 1 < idCount * 4) return 0;
  std::vector<std::uint32_t> ids(idCount);
  if (idCount != 0) std::memcpy(ids.data(), data + 1, idCount * 4);
  const std::span<const std::uint8_t> answer(data + 1 + idCount * 4, size - 1 - idCount * 4);

  const auto lists = velmora::ReadModuleListAnswer(answer, ids);
  if (!lists) return 0;
  if (lists->size() != ids.size()) __builtin_trap();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const ProcessModuleList& list = (*lists)[i];
    if (list.processId != ids[i] || list.paths.size() > velmora::kMaxModulesPerProcess)
      __builtin_trap();
    for (const std::u16string& path : list.paths) {
      if (!KeepsRules(path)) __builtin_trap();
    }
  }
  // What was accepted, written again, reads back the same.
  std::vector<std::uint8_t> again;
  velmora::AppendModuleListHeader(again);
  for (const ProcessModuleList& list : *lists)
    velmora::AppendModuleListRecord(again, list.processId, list.paths);
  const auto reread = velmora::ReadModuleListAnswer(again, ids);
  if (!reread || reread->size() != lists->size()) __builtin_trap();
  for (std::size_t i = 0; i < lists->size(); ++i) {
    if ((*reread)[i].paths != (*lists)[i].paths) __builtin_trap();
  }

  // The merge: distinct lower-case paths, within the counted capacity, read paths only for
  // the other view's system files.
  AnsweredProcesses source(ids, *lists);
  velmora::ModuleScan scan;
  const std::uint32_t count = velmora::CollectModuleFiles(scan, source);
  std::size_t capacity = 0;
  for (const std::uint32_t id : ids) capacity += id % 2;
  for (const ProcessModuleList& list : *lists) capacity += list.paths.size();
  if (count != scan.moduleFiles.size() || count > capacity) __builtin_trap();
  std::unordered_set<std::u16string> distinct;
  for (const std::u16string& path : scan.moduleFiles) {
    if (velmora::LowerPathCase(path) != path || !distinct.insert(path).second) __builtin_trap();
  }
  if (!scan.moduleReadPaths.empty()) {
    if (scan.moduleReadPaths.size() != scan.moduleFiles.size()) __builtin_trap();
    for (std::size_t i = 0; i < scan.moduleFiles.size(); ++i) {
      const std::u16string& readPath = scan.moduleReadPaths[i];
      if (readPath.empty()) continue;
      if (!scan.moduleFiles[i].starts_with(u"c:\\windows\\system32\\") ||
          readPath != u"c:\\windows\\sysnative\\" + scan.moduleFiles[i].substr(20))
        __builtin_trap();
    }
  }
  return 0;
}
