// The task is named after the window title; when a task of that name exists, the title, a
// blank and a number (2, 3, ...) is tried instead.
#include "ui/schedule_rescan_win32.h"

// The scheduler's class and interface identifiers are in no import library: defined here.
#include <initguid.h>
// clang-format off
#include <mstask.h>
// clang-format on

#include <string>

#include "base/format_text.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "shell/string_tables_win32.h"

namespace velmora {

namespace {

// NewWorkItem fails for an existing name, but also for reasons a new name does not mend: the
// naming attempts end somewhere.
constexpr int kMaxNamingAttempts = 1000;

constexpr std::uint64_t kFileTimeUnitsPerDay = 24ull * 60 * 60 * 10'000'000;

bool TaskExists(ITaskScheduler* scheduler, const std::wstring& name) {
  UniqueCom<ITask> existing;
  return SUCCEEDED(scheduler->Activate(name.c_str(), IID_ITask,
                                       reinterpret_cast<IUnknown**>(existing.Receive()))) &&
         existing;
}

UniqueCom<ITask> NewTask(ITaskScheduler* scheduler) {
  const std::u16string& title = SharedStringTable()[Text::kScannerWindowTitle];
  UniqueCom<ITask> task;
  std::wstring name = ToWide(title);
  for (int number = 2; number <= kMaxNamingAttempts + 1; ++number) {
    // Windows refuses a name that is taken; some schedulers would replace that task instead,
    // so a taken name is treated as refused here.
    if (!TaskExists(scheduler, name) &&
        SUCCEEDED(scheduler->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                         reinterpret_cast<IUnknown**>(task.Receive()))) &&
        task) {
      return task;
    }
    task.Reset();
    std::u16string numbered(title.size() + 16, u'\0');
    numbered.resize(FormatText(numbered.data(), numbered.size(), u"%s %d",
                               {std::u16string_view(title), number}));
    name = ToWide(numbered);
  }
  return {};
}

}  // namespace

SYSTEMTIME RescanTime(const SYSTEMTIME& now) {
  FILETIME file = {};
  SYSTEMTIME later = now;
  if (!SystemTimeToFileTime(&now, &file)) return later;
  ULARGE_INTEGER value;
  value.LowPart = file.dwLowDateTime;
  value.HighPart = file.dwHighDateTime;
  value.QuadPart += 30 * kFileTimeUnitsPerDay;
  file.dwLowDateTime = value.LowPart;
  file.dwHighDateTime = value.HighPart;
  FileTimeToSystemTime(&file, &later);
  return later;
}

void ScheduleRescan() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const SYSTEMTIME run = RescanTime(now);
  // The interface thread may be in the multithreaded apartment already (the taskbar object on
  // Windows 7); COM is usable then too, only the mode differs.
  const HRESULT init = CoInitialize(nullptr);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return;

  UniqueCom<ITaskScheduler> scheduler;
  if (FAILED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ITaskScheduler, reinterpret_cast<void**>(scheduler.Receive()))) ||
      !scheduler) {
    return;
  }
  UniqueCom<ITask> task = NewTask(scheduler.Get());
  if (!task) return;
  UniqueCom<IPersistFile> persist;
  if (FAILED(task.Get()->QueryInterface(IID_IPersistFile,
                                        reinterpret_cast<void**>(persist.Receive()))) ||
      !persist) {
    return;
  }
  persist.Get()->Save(nullptr, TRUE);

  UniqueCom<ITaskTrigger> trigger;
  WORD triggerIndex = 0;
  if (SUCCEEDED(task.Get()->CreateTrigger(&triggerIndex, trigger.Receive())) && trigger) {
    TASK_TRIGGER settings = {};
    settings.cbTriggerSize = sizeof(TASK_TRIGGER);
    settings.wBeginYear = run.wYear;
    settings.wBeginMonth = run.wMonth;
    settings.wBeginDay = run.wDay;
    settings.wEndYear = run.wYear;
    settings.wEndMonth = run.wMonth;
    settings.wEndDay = run.wDay;
    settings.wStartHour = run.wHour;
    settings.wStartMinute = run.wMinute;
    settings.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
    settings.TriggerType = TASK_TIME_TRIGGER_ONCE;
    trigger.Get()->SetTrigger(&settings);
  }

  wchar_t user[260] = {};
  DWORD userUnits = 260;
  if (GetUserNameW(user, &userUnits)) task.Get()->SetAccountInformation(user, nullptr);
  task.Get()->SetFlags(TASK_FLAG_INTERACTIVE | TASK_FLAG_DELETE_WHEN_DONE |
                       TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
  wchar_t program[260] = {};
  const DWORD programUnits = GetModuleFileNameW(nullptr, program, 260);
  if (programUnits > 0 && programUnits < 260) task.Get()->SetApplicationName(program);
  task.Get()->SetParameters(L"");
  persist.Get()->Save(nullptr, FALSE);
}

static_assert(sizeof(TASK_TRIGGER) == 48, "the trigger record the scheduler expects");

}  // namespace velmora
