// Order of an unattended run: the targets of the report and the log are tried first, so that
// a path nobody can write stops the run before anything is scanned or removed; then the scan
// thread, the cleaning (on this thread: there is no window to keep responsive), the files,
// the summary.
#include "shell/unattended_scan_win32.h"

#include <process.h>
#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostics_win32.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "clean/cleaning_run.h"
#include "clean/quarantine_win32.h"
#include "clean/removal_platform_win32.h"
#include "clean/restore_point_win32.h"
#include "log/scan_log_win32.h"
#include "log/scan_report.h"
#include "scan/scan_driver_win32.h"
#include "shell/program_version_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/startup_version_win32.h"
#include "shell/string_tables_win32.h"
#include "shell/window_scan_host_win32.h"
#include "traces/trace_probe_win32.h"
#include "ui/save_log_win32.h"

namespace velmora {

namespace {

// The upload without anybody to ask for a retry: three tries in all, five seconds apart.
constexpr std::uint32_t kLookupAttempts = 3;
constexpr std::uint32_t kLookupPauseMilliseconds = 5000;

CalendarTime FromSystemTime(const SYSTEMTIME& time) {
  return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

std::u16string Number(unsigned long long value) { return ToUtf16(std::to_wstring(value)); }

void Say(const std::u16string& line) { WriteDiagnosticLine(line); }

// Nobody to ask: the upload is tried a few times, a pause apart, in case the service is
// restarting, and then the scan ends without the lookup's findings.
class UnattendedHost final : public ScanHost {
 public:
  ScanSettings Settings() override { return InterfaceScanSettings(); }
  bool RetryLookup() override {
    if (++attempts_ >= kLookupAttempts) return false;
    Sleep(kLookupPauseMilliseconds);
    return true;
  }
  void LookupGivenUp() override {}

 private:
  std::uint32_t attempts_ = 0;
};

// The scan thread, as the window starts it, waited for.
void RunScanThread() {
  UnattendedHost host;
  UniqueKernelObject thread(
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ScanThread, &host, 0, nullptr)));
  if (thread) WaitForSingleObject(thread.Get(), INFINITE);
}

struct CleaningOutcome {
  bool ran = false;
  bool restorePointMade = false;
  std::vector<CleaningTarget> targets;
  CleaningSummary summary;
  std::u16string quarantineRun;  // empty when nothing was saved
  std::wstring quarantineFolder;
  std::vector<std::u16string> quarantineNotes;  // purges, or why there was no quarantine
};

CleaningOutcome Clean(const UnattendedOptions& options) {
  CleaningOutcome outcome;
  outcome.targets = CleaningTargets(SharedDetectionList());
  // Found but all excluded is still a cleaning run: its log says so and what it left.
  const DetectionCounters found = SharedDetectionList().Counters();
  if (found.objectsDetected + found.excludedObjects == 0) return outcome;
  Say(u"phase: cleaning");
  outcome.ran = true;
  if (options.restorePoint && !outcome.targets.empty()) {
    outcome.restorePointMade =
        RunUnattendedRestorePoint(SharedStringTable()[Text::kSystemRestorePointName]);
  }
  WindowsRemovalPlatform platform;
  CleaningQuarantine quarantine;
  outcome.summary =
      CleanLocations(outcome.targets, platform, &quarantine.Get(), platform.UseViewDeletion());
  outcome.quarantineRun = quarantine.RunId();
  outcome.quarantineFolder = quarantine.Folder();
  outcome.quarantineNotes = quarantine.Notes();
  return outcome;
}

// What the log and the summary say of the quarantine after a cleaning.
std::vector<std::u16string> QuarantineLines(const CleaningOutcome& cleaning) {
  std::vector<std::u16string> lines = cleaning.quarantineNotes;
  if (!cleaning.quarantineRun.empty()) {
    lines.push_back(u"quarantine: the removed objects are saved in " +
                    ToUtf16(cleaning.quarantineFolder) + u" as run " + cleaning.quarantineRun +
                    u"; to put them back: velmora.exe /restore=" + cleaning.quarantineRun);
  }
  return lines;
}

ScanReport BuildReport(const CalendarTime& endTime, LookupOutcome lookup,
                       const CleaningOutcome& cleaning) {
  ScanReport report;
  report.version = ProgramVersionText();
  report.traceDataDate = SharedSkinConfig().lastUpdateTime.ToCalendarTime();
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version)) {
    report.osMajor = version.dwMajorVersion;
    report.osMinor = version.dwMinorVersion;
  }
  report.wow64 = ThisMachineTraceSettings().isWow64;
  report.scanStartTime = FromSystemTime(scanStartTime);
  report.scanEndTime = endTime;
  const ScanState& state = SharedScanState();
  report.filesScanned = state.filesScanned;
  report.tracesScanned = state.tracesScanned;
  report.processCount = state.processCount;
  report.lookup = lookup;
  report.cleaned = cleaning.ran;
  // What the cleaning made of each location it took; excluded ones it did not take.
  // Where in the summary each location it took stands.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> outcomes;
  for (std::size_t k = 0;
       k < cleaning.summary.results.size() && k < cleaning.summary.outcomes.size(); ++k) {
    outcomes[{cleaning.summary.results[k].detectionId, cleaning.summary.results[k].index}] = k;
  }
  SharedDetectionList().Read([&](const std::vector<Detection>& detections,
                                 const DetectionCounters& counters) {
    report.counters = counters;
    for (const Detection& detection : detections) {
      ReportDetection entry{detection.name, detection.risk, detection.source, {}};
      for (std::uint32_t i = 0; i < detection.locations.size(); ++i) {
        const DetectionLocation& location = detection.locations[i];
        ReportLocation place{location.text,      location.kind, std::nullopt, std::nullopt, {}, {},
                             location.excludedBy};
        if (location.view != FoundInView::kNone) {
          place.view = location.view == FoundInView::k64 ? RegistryView::k64 : RegistryView::k32;
        }
        const auto taken = outcomes.find({detection.id, i});
        if (taken != outcomes.end()) {
          const std::size_t k = taken->second;
          place.cleaning = cleaning.summary.outcomes[k];
          if (k < cleaning.summary.quarantineItems.size()) {
            place.quarantineItem = cleaning.summary.quarantineItems[k];
          }
          if (k < cleaning.summary.reasons.size()) place.reason = cleaning.summary.reasons[k];
        }
        entry.locations.push_back(std::move(place));
      }
      report.detections.push_back(std::move(entry));
    }
  });
  report.quarantineRun = cleaning.quarantineRun;
  const ScannedModuleFiles& modules = ScannedModules();
  for (std::size_t i = 0; i < modules.paths.size() && i < modules.digests.size(); ++i) {
    report.modules.push_back({modules.paths[i], modules.digests[i].md5, modules.digests[i].sha1});
  }
  return report;
}

const char16_t* ExitMeaning(UnattendedExit code) {
  switch (code) {
    case UnattendedExit::kNothingFound:
      return u"nothing found";
    case UnattendedExit::kFoundAndLeft:
      return u"found, left in place";
    case UnattendedExit::kError:
      return u"error";
    case UnattendedExit::kFoundAndRemoved:
      return u"found, everything removed";
  }
  return u"error";
}

}  // namespace

int RunUnattendedScan(const UnattendedOptions& options) {
  // A report or log that cannot be written would make the whole run worthless to the script
  // that asked for it: stop before scanning, and before removing anything.
  const struct {
    const std::optional<std::u16string>& path;
    const char16_t* what;
  } targets[] = {{options.reportPath, u"report"}, {options.logPath, u"log"}};
  for (const auto& target : targets) {
    if (target.path && !CanWriteFileAt(ToWide(*target.path))) {
      Say(u"error: cannot write the " + std::u16string(target.what) + u" to " + *target.path);
      Say(u"exit code: 2 (error)");
      return static_cast<int>(UnattendedExit::kError);
    }
  }

  if (IsNewerVersionOffered()) Say(u"update: a newer version of the scanner is available");
  RunScanThread();
  SYSTEMTIME end;
  GetLocalTime(&end);
  const LookupOutcome lookup =
      LookupCompleted() ? LookupOutcome::kAnswered : LookupOutcome::kFailed;
  std::vector<std::u16string> errors;
  if (lookup == LookupOutcome::kFailed) errors.push_back(u"lookup failed");

  const CleaningOutcome cleaning = options.clean ? Clean(options) : CleaningOutcome{};

  if (options.reportPath) {
    const std::string json =
        BuildScanReportJson(BuildReport(FromSystemTime(end), lookup, cleaning));
    if (!WriteFileReplacing(ToWide(*options.reportPath),
                            std::vector<std::uint8_t>(json.begin(), json.end()))) {
      errors.push_back(u"cannot write the report to " + *options.reportPath);
    }
  }
  // The log is the one the window saves: after a cleaning it lists what is still there.
  if (cleaning.ran) SharedDetectionList().ApplyCleaning(cleaning.summary.results);
  if (cleaning.ran) {
    std::vector<std::u16string> notes = cleaning.quarantineNotes;
    if (!cleaning.quarantineRun.empty()) {
      notes.push_back(
          QuarantineSavedText(ToUtf16(cleaning.quarantineFolder), cleaning.quarantineRun));
    }
    SetCleaningLogNotes(std::move(notes));
  }
  if (options.logPath && !WriteScanLogFile(ToWide(*options.logPath), ScanLogText(end))) {
    errors.push_back(u"cannot write the log to " + *options.logPath);
  }

  const DetectionCounters counters = SharedDetectionList().Counters();
  Say(u"found: " + Number(counters.objectsDetected) + u" objects in " +
      Number(counters.detectionCount) + u" detections, " + Number(counters.lookupObjectCount) +
      u" of the objects reported by the lookup service");
  if (counters.excludedObjects > 0) {
    Say(u"excluded: " + Number(counters.excludedObjects) +
        u" objects found that the exclusion rules cover, left alone and not counted");
  }
  if (cleaning.ran) {
    if (options.restorePoint && !cleaning.targets.empty()) {
      Say(cleaning.restorePointMade ? u"restore point: made"
                                    : u"restore point: could not be made, cleaned without one");
    }
    const CleaningSummary& s = cleaning.summary;
    Say(u"cleaning: " + Number(s.removed) + u" removed, " + Number(s.scheduled) +
        u" scheduled for the next start, " + Number(s.left) + u" left, " +
        Number(s.protectedCount) + u" protected");
    for (const std::u16string& line : QuarantineLines(cleaning)) Say(line);
  }
  if (options.reportPath) Say(u"report: " + *options.reportPath);
  if (options.logPath) Say(u"log: " + *options.logPath);
  for (const std::u16string& error : errors) Say(u"error: " + error);

  UnattendedExit code = UnattendedExit::kNothingFound;
  if (!errors.empty()) {
    code = UnattendedExit::kError;
  } else if (counters.objectsDetected == 0) {
    code = UnattendedExit::kNothingFound;
  } else if (cleaning.ran && cleaning.summary.left == 0 && cleaning.summary.protectedCount == 0) {
    code = UnattendedExit::kFoundAndRemoved;
  } else {
    code = UnattendedExit::kFoundAndLeft;
  }
  Say(u"exit code: " + Number(static_cast<int>(code)) + u" (" + ExitMeaning(code) + u")");
  return static_cast<int>(code);
}

}  // namespace velmora
