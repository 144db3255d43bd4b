// The module phase: the distinct module files of all running processes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprint/module_list_answer.h"
#include "fingerprint/module_scan.h"
#include "fingerprint/workers.h"

namespace velmora {

// At most this many module paths are taken from one process.
inline constexpr std::size_t kMaxModulesPerProcess = 1024;

// The module lists of the processes the 32-bit calls cannot read (64-bit processes, seen from
// this 32-bit program on 64-bit Windows), and how this program reaches their system files.
struct OtherViewModules {
  // One list per process that has one, in the order the processes were asked for; each as
  // GetProcessModulePaths gives it except that the main image is still in device form.
  std::vector<ProcessModuleList> lists;
  // Lower case, each ending in a backslash: the system folder as the other view's paths name
  // it (c:\windows\system32\), and the folder under which this program reads those files
  // (c:\windows\sysnative\, which file system redirection leaves alone). Empty: no rewriting.
  std::u16string systemFolder;
  std::u16string readSystemFolder;
};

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
  // Asked once, after the counting pass, for the processes that counted no modules. By
  // default there is no other view (32-bit Windows, or a 64-bit build).
  virtual OtherViewModules ListOtherViewModules(std::span<const std::uint32_t> processIds) {
    (void)processIds;
    return {};
  }
};

// Fills scan.processIds, scan.driveMapping and scan.moduleFiles and returns the number of
// module files. Paths are lowered (A-Z only) and kept once, in order of first appearance; the
// list holds no more paths than the processes counted before it was built. The processes that
// counted no modules take their paths from the other view, if it lists them, in their place in
// process order; a system file the other view names gets its read path in
// scan.moduleReadPaths.
//
// With `workers` and a `workerCount` above 1, the counting and the reading of the processes'
// lists run on that many threads (the other view is asked on this thread meanwhile, once);
// the result is what one thread reading the processes in turn gets. The source's counting and
// path calls must then be safe to make from several threads at once.
std::uint32_t CollectModuleFiles(ModuleScan& scan, ProcessModuleSource& source,
                                 FileWorkers* workers = nullptr, std::size_t workerCount = 0);

// A-Z lowered, every other character as it is.
std::u16string LowerPathCase(std::u16string_view path);

}  // namespace velmora
