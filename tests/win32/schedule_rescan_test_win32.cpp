// The rescan task, read back through the scheduler's own interfaces (Wine's mstask writes a
// real .job file): its name, program, flags and one trigger 30 days from now; a second task
// of the same name gets the title, a blank and 2.
#include <windows.h>

#include <gtest/gtest.h>
#include <mstask.h>

#include <string>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "program_window_win32.h"
#include "shell/string_tables_win32.h"
#include "ui/schedule_rescan_win32.h"

namespace velmora {
namespace {

// Holds what the tests compare of one scheduled task, copied out of the scheduler's COM objects by
// Read so that no interface outlives the call. The rescan tests first have a task written, by
// ScheduleRescan here or by the program beforehand, then look it up by name and compare its fields
// with RescanTime. The date arithmetic is tested separately, with fixed inputs. COM must be
// initialised on the thread before Read is called, because Read does not do it.
struct ReadTask {
  bool found = false;
  std::wstring application;
  DWORD flags = 0;
  WORD triggers = 0;
  TASK_TRIGGER trigger = {};
};

// Returns with found still false when the scheduler cannot be created or no task of that name can
// be activated, so a test can also check that a name is absent. Failures after that leave the
// affected field at its default.
ReadTask Read(const std::wstring& name) {
  ReadTask read;
  UniqueCom<ITaskScheduler> scheduler;
  if (FAILED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ITaskScheduler, reinterpret_cast<void**>(scheduler.Receive()))))
    return read;
  UniqueCom<ITask> task;
  if (FAILED(scheduler.Get()->Activate(name.c_str(), IID_ITask,
                                       reinterpret_cast<IUnknown**>(task.Receive()))))
    return read;
  read.found = true;
  wchar_t* application = nullptr;
  if (SUCCEEDED(task.Get()->GetApplicationName(&application)) && application != nullptr) {
    read.application = application;
    // The scheduler allocates the string and the caller owns it, so it is freed once copied.
    CoTaskMemFree(application);
  }
  task.Get()->GetFlags(&read.flags);
  task.Get()->GetTriggerCount(&read.triggers);
  UniqueCom<ITaskTrigger> trigger;
  if (read.triggers > 0 && SUCCEEDED(task.Get()->GetTrigger(0, trigger.Receive()))) {
    // The structure's size must be set before the call, which takes it as input.
    read.trigger.cbTriggerSize = sizeof(TASK_TRIGGER);
    trigger.Get()->GetTrigger(&read.trigger);
  }
  return read;
}

TEST(RescanTime, ThirtyDaysThroughMonthAndYearEnds) {
  struct Case {
    SYSTEMTIME now;
    WORD year, month, day;
  };
  // SYSTEMTIME puts the day of the week between month and day: {2026, 12, 3, 30, ...} is
  // Wednesday, 30 December. One day is left in that month, so 30 days on is 29 January 2027.
  const Case cases[] = {
      {{2026, 12, 3, 30, 8, 15, 0, 0}, 2027, 1, 29},
      {{2024, 2, 4, 1, 23, 59, 0, 0}, 2024, 3, 2},  // leap year
      {{2025, 2, 6, 1, 0, 0, 0, 0}, 2025, 3, 3},
  };
  for (const Case& c : cases) {
    const SYSTEMTIME run = RescanTime(c.now);
    EXPECT_EQ(run.wYear, c.year);
    EXPECT_EQ(run.wMonth, c.month);
    EXPECT_EQ(run.wDay, c.day);
    EXPECT_EQ(run.wHour, c.now.wHour);
    EXPECT_EQ(run.wMinute, c.now.wMinute);
  }
}

TEST(ScheduleRescanTask, WritesATaskOnceIn30DaysAndNumbersARepeat) {
  HMODULE program = LoadLibraryExA(WinePath(VELMORA_TEST_PROGRAM).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  // Fills the shared table from the program's resources, since the expected task name is taken
  // from it.
  LoadStringTables(program);
  const std::wstring title = ToWide(SharedStringTable()[Text::kScannerWindowTitle]);
  ASSERT_FALSE(title.empty());

  SYSTEMTIME now;
  GetLocalTime(&now);
  const SYSTEMTIME run = RescanTime(now);
  ScheduleRescan();
  ScheduleRescan();
  // S_FALSE means that COM was already initialised on this thread, which Read relies on below.
  ASSERT_EQ(CoInitialize(nullptr), S_FALSE) << "COM stays initialised by the rescan";

  const ReadTask first = Read(title);
  ASSERT_TRUE(first.found);
  // ScheduleRescan runs inside this test process, so the task names the test's own executable.
  wchar_t self[260] = {};
  GetModuleFileNameW(nullptr, self, 260);
  EXPECT_EQ(first.application, self);
  EXPECT_EQ(first.flags, static_cast<DWORD>(TASK_FLAG_INTERACTIVE | TASK_FLAG_DELETE_WHEN_DONE |
                                            TASK_FLAG_RUN_ONLY_IF_LOGGED_ON));
  ASSERT_EQ(first.triggers, 1);
  EXPECT_EQ(first.trigger.TriggerType, TASK_TIME_TRIGGER_ONCE);
  EXPECT_EQ(first.trigger.wBeginYear, run.wYear);
  EXPECT_EQ(first.trigger.wBeginMonth, run.wMonth);
  EXPECT_EQ(first.trigger.wBeginDay, run.wDay);
  EXPECT_EQ(first.trigger.wEndDay, run.wDay);
  EXPECT_EQ(first.trigger.wStartHour, run.wHour);
  // The end date counts only when this flag is set.
  EXPECT_TRUE(first.trigger.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE);

  const ReadTask second = Read(title + L" 2");
  EXPECT_TRUE(second.found) << "a second task gets the number 2";
  // Two calls give two tasks, provided none of these names existed before.
  EXPECT_FALSE(Read(title + L" 3").found);
  FreeLibrary(program);
}

// The task the program itself wrote when its exit page chose the rescan (run by the window
// flow test with the program's path in VELMORA_SCHEDULED_PROGRAM; skipped otherwise).
TEST(ScheduledByProgram, TaskStartsTheProgramIn30Days) {
  wchar_t program[260] = {};
  // Zero means the variable is unset or empty.
  if (GetEnvironmentVariableW(L"VELMORA_SCHEDULED_PROGRAM", program, 260) == 0)
    GTEST_SKIP() << "no program named";
  // S_OK requires that nothing has initialised COM on this thread yet, unlike after ScheduleRescan
  // above.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  const ReadTask task = Read(L"Quintaro Velmora");
  ASSERT_TRUE(task.found);
  EXPECT_EQ(task.application, program);
  // The same three flags as in the test above: 0x1 interactive, 0x2 delete when done, 0x2000 only
  // if logged on.
  EXPECT_EQ(task.flags, 0x2003u);
  ASSERT_EQ(task.triggers, 1);
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The program ran earlier than this moment, so only the dates are compared, not the hour or
  // minute.
  const SYSTEMTIME run = RescanTime(now);
  EXPECT_EQ(task.trigger.TriggerType, TASK_TIME_TRIGGER_ONCE);
  EXPECT_EQ(task.trigger.wBeginYear, run.wYear);
  EXPECT_EQ(task.trigger.wBeginMonth, run.wMonth);
  EXPECT_EQ(task.trigger.wBeginDay, run.wDay);
  EXPECT_EQ(task.trigger.wEndYear, run.wYear);
  EXPECT_EQ(task.trigger.wEndMonth, run.wMonth);
  EXPECT_EQ(task.trigger.wEndDay, run.wDay);
  EXPECT_FALSE(Read(L"Quintaro Velmora 2").found);
}

}  // namespace
}  // namespace velmora
