// Collecting the module files: a counting pass that sizes the list, then a collecting pass.
#include "fingerprint/module_files.h"

#include <unordered_set>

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
  for (const std::uint32_t processId : scan.processIds) {
    capacity += source.CountProcessModules(processId);
  }

  scan.moduleFiles.clear();
  std::unordered_set<std::u16string> seen;
  for (const std::uint32_t processId : scan.processIds) {
    for (const std::u16string& path : source.GetProcessModulePaths(processId, scan.driveMapping)) {
      if (scan.moduleFiles.size() >= capacity) break;
      std::u16string lowered = LowerPathCase(path);
      if (seen.insert(lowered).second) scan.moduleFiles.push_back(std::move(lowered));
    }
  }
  return static_cast<std::uint32_t>(scan.moduleFiles.size());
}

}  // namespace velmora
