// The module and report phases of the scan thread.
#pragma once

#include <string_view>

#include "detection/scan_state.h"
#include "fingerprint/module_scan.h"
#include "fingerprint/process_modules_win32.h"

namespace velmora {

// Lists the module files of every running process, then writes a request section for each
// file that can be read, driving the progress value from 30 to 90. Prints the number of
// processes, module files, sections and unscannable files on the standard output stream.
// The result holds the sections, the unscannable list and the section paths for the request.
// `processes` may have started its module lister already (SystemProcessModuleSource).
// `onlineLookupText` is shown as the current item once the last module file has been
// examined, while the lookup runs.
ModuleScan RunModulePhases(ScanState& state, SystemProcessModuleSource& processes,
                           std::u16string_view onlineLookupText);

}  // namespace velmora
