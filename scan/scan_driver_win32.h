// The scan thread: one complete scan, from loading the built-in trace database on.
#pragma once

#include <windows.h>

#include <cstdint>

namespace velmora {

// Records in the trace database of the running scan; the divisor of the trace band.
extern volatile std::uint32_t traceRecordCount;
// Local time at which the scan thread started.
extern SYSTEMTIME scanStartTime;

// Thread entry for _beginthreadex; takes no argument and always returns 0.
unsigned __stdcall ScanThread(void* unused);

}  // namespace velmora
