// The module phase: the distinct module files of all running processes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprint/module_scan.h"

namespace velmora {

// At most this many module paths are taken from one process.
inline constexpr std::size_t kMaxModulesPerProcess = 1024;

// The processes and modules of the machine. Nothing here reports an error: whatever cannot
// be read is absent from the result.
class ProcessModuleSource {
 public:
  virtual ~ProcessModuleSource() = default;
  // Replaces scan.processIds with the running processes; returns their number.
  virtual std::uint32_t EnumerateProcessIds(ModuleScan& scan) = 0;
  // Replaces scan.driveMapping with the volumes of the machine.
  virtual void BuildDriveMapping(ModuleScan& scan) = 0;
  // The number of modules the process has loaded; 0 when they cannot be listed.
  virtual std::uint32_t CountProcessModules(std::uint32_t processId) = 0;
  // At most kMaxModulesPerProcess paths, each at most 259 characters: the main image in drive
  // form first, then the other modules in load-list order. Empty when the process cannot be
  // read.
  virtual std::vector<std::u16string> GetProcessModulePaths(std::uint32_t processId,
                                                            const DriveMapping& mapping) = 0;
};

// Fills scan.processIds, scan.driveMapping and scan.moduleFiles and returns the number of
// module files. Paths are lowered (A-Z only) and kept once, in order of first appearance; the
// list holds no more paths than the processes counted before it was built.
std::uint32_t CollectModuleFiles(ModuleScan& scan, ProcessModuleSource& source);

// A-Z lowered, every other character as it is.
std::u16string LowerPathCase(std::u16string_view path);

}  // namespace velmora
