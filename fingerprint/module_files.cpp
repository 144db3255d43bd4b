// Collecting the module files: a counting pass that sizes the list, then a collecting pass.
#include "fingerprint/module_files.h"

#include <unordered_map>

#include "fingerprint/drive_path.h"

namespace velmora {

std::u16string LowerPathCase(std::u16string_view path) {
  std::u16string lowered(path);
  for (char16_t& unit : lowered) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  return lowered;
}

std::uint32_t CollectModuleFiles(ModuleScan& scan, ProcessModuleSource& source) {
  source.EnumerateProcessIds(scan);
  source.BuildDriveMapping(scan);

  // Processes load modules between the two passes; the list never grows past what was
  // counted.
  std::uint64_t capacity = 0;
  std::vector<std::uint32_t> uncounted;
  for (const std::uint32_t processId : scan.processIds) {
    const std::uint32_t count = source.CountProcessModules(processId);
    capacity += count;
    if (count == 0) uncounted.push_back(processId);
  }

  // The other view's lists count as they are: they were read once, for both passes.
  OtherViewModules other;
  if (!uncounted.empty()) other = source.ListOtherViewModules(uncounted);
  std::unordered_map<std::uint32_t, std::vector<std::u16string>*> otherLists;
  for (ProcessModuleList& list : other.lists) {
    if (list.paths.empty() || !otherLists.emplace(list.processId, &list.paths).second) continue;
    capacity += list.paths.size();
    DeviceToDrivePath(list.paths.front(), scan.driveMapping);
  }

  scan.moduleFiles.clear();
  scan.moduleReadPaths.clear();
  scan.processesWithPaths = 0;
  std::unordered_map<std::u16string, std::size_t> seen;
  const auto add = [&](const std::u16string& path, bool otherView) {
    std::u16string lowered = LowerPathCase(path);
    std::size_t index = 0;
    if (const auto found = seen.find(lowered); found != seen.end()) {
      index = found->second;
    } else {
      if (scan.moduleFiles.size() >= capacity) return;
      index = scan.moduleFiles.size();
      seen.emplace(lowered, index);
      scan.moduleFiles.push_back(std::move(lowered));
    }
    // The other view's system folder is not the one this program sees under that name: its
    // file is read through the alias, even when a 32-bit process named the same path first
    // (as Wine names its 32-bit system files).
    const std::u16string& listed = scan.moduleFiles[index];
    if (!otherView || other.systemFolder.empty() || !listed.starts_with(other.systemFolder) ||
        listed.size() == other.systemFolder.size())
      return;
    scan.moduleReadPaths.resize(scan.moduleFiles.size());
    scan.moduleReadPaths[index] = other.readSystemFolder + listed.substr(other.systemFolder.size());
  };
  for (const std::uint32_t processId : scan.processIds) {
    const auto found = otherLists.find(processId);
    if (found != otherLists.end()) {
      ++scan.processesWithPaths;
      for (const std::u16string& path : *found->second) add(path, true);
      continue;
    }
    const std::vector<std::u16string> paths =
        source.GetProcessModulePaths(processId, scan.driveMapping);
    if (!paths.empty()) ++scan.processesWithPaths;
    for (const std::u16string& path : paths) add(path, false);
  }
  if (!scan.moduleReadPaths.empty()) scan.moduleReadPaths.resize(scan.moduleFiles.size());
  return static_cast<std::uint32_t>(scan.moduleFiles.size());
}

}  // namespace velmora
