// The scan thread: one complete scan, from loading the built-in trace database on.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "detection/detection_list.h"
#include "detection/scan_state.h"
#include "fingerprint/module_scan.h"
#include "scan/scan_host.h"

namespace velmora {

// The one scan of this program run: written by the scan thread, read by the interface.
ScanState& SharedScanState();
// Everything the scan found, for the interface, the request, the cleaner and the log.
DetectionList& SharedDetectionList();
// The objects the trace phase found: the "traces=" value of the request.
extern std::uint32_t traceObjectCount;
// Local times at which the scan thread started and finished its scan (when the lookup answer
// was complete; a given-up lookup leaves the end unset). The end is written before the
// progress value becomes 100, so whoever sees 100 (the results page) reads both complete.
extern SYSTEMTIME scanStartTime;
extern SYSTEMTIME scanEndTime;

// The module files the report phase read, with their digests, in section order: kept for
// the scan report, complete once the scan thread has ended.
struct ScannedModuleFiles {
  std::vector<std::u16string> paths;
  std::vector<ModuleDigests> digests;
};
const ScannedModuleFiles& ScannedModules();

// Once the scan thread has ended: whether the lookup answer arrived complete.
bool LookupCompleted();

// Thread entry for _beginthreadex; its argument is the ScanHost* of the face that starts it,
// which outlives the thread. Always returns 0.
unsigned __stdcall ScanThread(void* host);

}  // namespace velmora
