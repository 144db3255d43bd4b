// Collecting the module files: a counting pass that sizes the list, then a collecting pass,
// each optionally on workers.
#include "fingerprint/module_files.h"

#include <atomic>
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

std::uint32_t CollectModuleFiles(ModuleScan& scan, ProcessModuleSource& source,
                                 FileWorkers* workers, std::size_t workerCount) {
  source.EnumerateProcessIds(scan);
  source.BuildDriveMapping(scan);
  const std::size_t processCount = scan.processIds.size();

  // Processes load modules between the two passes; the list never grows past what was
  // counted.
  std::vector<std::uint32_t> counts(processCount);
  {
    std::atomic<std::size_t> next{0};
    const auto count = [&](std::size_t i) {
      counts[i] = source.CountProcessModules(scan.processIds[i]);
    };
    if (StartEach(workers, workerCount, processCount, next, count)) {
      workers->Join();
    } else {
      for (std::size_t i = 0; i < processCount; ++i) count(i);
    }
  }
  std::uint64_t capacity = 0;
  std::vector<std::uint32_t> uncounted;
  std::vector<std::size_t> counted;
  for (std::size_t i = 0; i < processCount; ++i) {
    capacity += counts[i];
    if (counts[i] == 0) {
      uncounted.push_back(scan.processIds[i]);
    } else {
      counted.push_back(i);
    }
  }

  // The counted processes' lists are read on the workers while this thread asks the other
  // view for the rest; each list goes to its process's slot, and the slots are taken in
  // process order below, as one thread reading them in turn would.
  std::vector<std::vector<std::u16string>> walked(processCount);
  std::atomic<std::size_t> nextCounted{0};
  const auto walk = [&](std::size_t k) {
    const std::size_t i = counted[k];
    walked[i] = source.GetProcessModulePaths(scan.processIds[i], scan.driveMapping);
  };
  const bool walking = StartEach(workers, workerCount, counted.size(), nextCounted, walk);

  // The other view's lists count as they are: they were read once, for both passes.
  OtherViewModules other;
  if (!uncounted.empty()) other = source.ListOtherViewModules(uncounted);
  if (walking) {
    workers->Join();
  } else {
    for (std::size_t k = 0; k < counted.size(); ++k) walk(k);
  }
  std::unordered_map<std::uint32_t, std::vector<std::u16string>*> otherLists;
  for (ProcessModuleList& list : other.lists) {
    if (list.paths.empty() || !otherLists.emplace(list.processId, &list.paths).second) continue;
    capacity += list.paths.size();
    DeviceToDrivePath(list.paths.front(), scan.driveMapping);
  }
  // A process that counted nothing and that the other view did not list either is still
  // asked for its paths.
  for (std::size_t i = 0; i < processCount; ++i) {
    if (counts[i] == 0 && otherLists.find(scan.processIds[i]) == otherLists.end())
      walked[i] = source.GetProcessModulePaths(scan.processIds[i], scan.driveMapping);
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
  for (std::size_t i = 0; i < processCount; ++i) {
    const auto found = otherLists.find(scan.processIds[i]);
    if (found != otherLists.end()) {
      ++scan.processesWithPaths;
      for (const std::u16string& path : *found->second) add(path, true);
      continue;
    }
    if (!walked[i].empty()) ++scan.processesWithPaths;
    for (const std::u16string& path : walked[i]) add(path, false);
  }
  if (!scan.moduleReadPaths.empty()) scan.moduleReadPaths.resize(scan.moduleFiles.size());
  return static_cast<std::uint32_t>(scan.moduleFiles.size());
}

}  // namespace velmora
