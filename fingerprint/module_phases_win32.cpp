// The module and report phases with the machine's real processes and files.
#include "fingerprint/module_phases_win32.h"

#include <string_view>

#include "base/diagnostics_win32.h"
#include "fingerprint/file_report_source_win32.h"
#include "fingerprint/file_sections.h"
#include "fingerprint/file_workers_win32.h"
#include "fingerprint/module_files.h"
#include "fingerprint/process_modules_win32.h"

namespace velmora {

ModuleScan RunModulePhases(ScanState& state, SystemProcessModuleSource& processes,
                           std::u16string_view onlineLookupText) {
  state.filesScanned = 0;
  ModuleScan scan;
  // The processes are counted and read, and the files read, digested and checked, on workers;
  // what they find is taken here in list order.
  ThreadFileWorkers workers;
  const std::size_t workerCount = FileWorkerCount();
  state.moduleFileCount = CollectModuleFiles(scan, processes, &workers, workerCount);
  state.processCount = static_cast<std::uint32_t>(scan.processIds.size());
  // Whether the 64-bit processes' modules are in the list, and if not, why.
  if (processes.ListerReport()) WriteDiagnosticLine(*processes.ListerReport());
  WriteDiagnosticCount(u"processes: ", state.processCount);
  WriteDiagnosticCount(u"processes with module paths: ", scan.processesWithPaths);
  WriteDiagnosticCount(u"module files: ", state.moduleFileCount);

  WriteDiagnosticLine(u"phase: file fingerprints");
  SystemFileReportSource files;
  const std::uint32_t sections =
      BuildFileSections(scan, state, files, onlineLookupText, &workers, workerCount);
  WriteDiagnosticCount(u"sections: ", sections);
  WriteDiagnosticCount(u"unscannable files: ", scan.moduleFiles.size() - sections);
  return scan;
}

}  // namespace velmora
