// Exit option 3: a task that starts this program once, 30 days from now, through the Task
// Scheduler 1.0 interfaces. Reports nothing: if COM or the scheduler fails, nothing is
// scheduled.
#pragma once

#include <windows.h>

#include <cstdint>

namespace velmora {

void ScheduleRescan();

// The run time: the local time plus exactly 30 days, through a file time.
SYSTEMTIME RescanTime(const SYSTEMTIME& now);

}  // namespace velmora
