/*
 * Builds the text of the scan log from the live scan state and gets it to disk. ScanLogText
 * collects the labels, the facts of the run and the Detections and hands them to BuildScanLog;
 * WriteScanLog writes that text and opens the file; SaveScanLog puts the dialog in front and the
 * error box behind. The notes of the last cleaning run are the only state kept here:
 * SetCleaningLogNotes has to run before ScanLogText for them to appear in the log.
 */
#include "ui/save_log_win32.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "base/date_time_text_win32.h"
#include "base/format_text.h"
#include "base/wide_text_win32.h"
#include "log/scan_log.h"
#include "log/scan_log_win32.h"
#include "scan/scan_driver_win32.h"
#include "shell/interface_language_win32.h"
#include "shell/main_window_win32.h"
#include "shell/program_version_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/string_tables_win32.h"
#include "ui/open_link_win32.h"

namespace velmora {

namespace {

CalendarTime FromSystemTime(const SYSTEMTIME& time) {
  // Filled by position, so the order has to match CalendarTime; the weekday and the milliseconds
  // are left behind.
  return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

const std::u16string& TextOf(Text text) { return SharedStringTable()[text]; }

std::u16string LogTitle() {
  const std::u16string& format = TextOf(Text::kLogTitle);
  const std::u16string& version = ProgramVersionText();
  // The version takes the place of a placeholder, so both lengths plus one unit are enough while
  // the format names it once: 20 and 7 units give a buffer of 28. The resize then cuts it to the
  // length FormatText returns.
  std::u16string title(format.size() + version.size() + 1, u'\0');
  title.resize(FormatText(title.data(), title.size(), format, {std::u16string_view(version)}));
  return title;
}

// Written on the thread that cleans and read on the one that saves: the interface thread in
// the window, the main thread without one.
std::vector<std::u16string>& CleaningLogNotes() {
  static std::vector<std::u16string> notes;
  return notes;
}

}  // namespace

void SetCleaningLogNotes(std::vector<std::u16string> notes) {
  // The old notes are dropped as a whole; an empty vector leaves the log without any.
  CleaningLogNotes() = std::move(notes);
}

std::u16string QuarantineSavedText(std::u16string_view folder, std::u16string_view runId) {
  const std::u16string& format = TextOf(Text::kCleaningDialogQuarantineSaved);
  std::u16string text(format.size() + folder.size() + runId.size() + 1, u'\0');
  text.resize(FormatText(text.data(), text.size(), format, {folder, runId}));
  return text;
}

std::u16string ScanLogText(const SYSTEMTIME& endTime) {
  // The entries are texts filled by position: two swapped ones still compile and only show as
  // wrong labels in the log.
  const ScanLogTexts texts = {TextOf(Text::kLogTitle),        TextOf(Text::kLogLastUpdate),
                              TextOf(Text::kLogScanSettings), TextOf(Text::kLogScanType),
                              TextOf(Text::kLogObjects),      TextOf(Text::kLogCleaning),
                              TextOf(Text::kLogScanStart),    TextOf(Text::kLogDetected),
                              TextOf(Text::kLogScanned),      TextOf(Text::kLogFiles),
                              TextOf(Text::kLogTraces),       TextOf(Text::kLogCookies),
                              TextOf(Text::kLogProcesses),    TextOf(Text::kLogFound),
                              TextOf(Text::kLogScanEnd),      TextOf(Text::kLogScanTime),
                              TextOf(Text::kLogProtected),    TextOf(Text::kLogCleaningOn),
                              TextOf(Text::kLogRemoved),      TextOf(Text::kLogScheduled),
                              TextOf(Text::kLogLeft),         TextOf(Text::kLogExcludedHeading),
                              TextOf(Text::kLogExcludedNote)};
  const ScanState& state = SharedScanState();
  ScanLogFacts facts;
  facts.programVersionText = ProgramVersionText();
  facts.lastUpdateText = SharedSkinConfig().lastUpdateText;
  facts.scanStartTime = FromSystemTime(scanStartTime);
  facts.scanEndTime = FromSystemTime(endTime);
  facts.filesScanned = state.filesScanned;
  facts.tracesScanned = state.tracesScanned;
  facts.processCount = state.processCount;
  const LocaleDateTimeFormatter formatter(SharedInterfaceLanguage().uiLanguage);
  // One pass under the list's lock; the file is written after it.
  std::u16string log = SharedDetectionList().ReadWithCleaning(
      [&](const std::vector<Detection>& detections, const DetectionCounters& counters,
          const CleaningRecord& cleaning) {
        // Taken inside the callback so that the counts and the list come from the same locked
        // pass; they have to be set before BuildScanLog reads the facts.
        facts.lookupObjectCount = counters.lookupObjectCount;
        facts.traceDetectionCount = counters.traceDetectionCount;
        return BuildScanLog(texts, facts, detections, formatter, &cleaning);
      });
  for (const std::u16string& note : CleaningLogNotes()) log += note + u"\r\n";
  return log;
}

bool WriteScanLog(const std::wstring& path) {
  if (!WriteScanLogFile(path, ScanLogText(scanEndTime))) return false;
  OpenLogFile(ToUtf16(path));
  return true;
}

void SaveScanLog() {
  const std::u16string proposed = ProposedLogFileName(FromSystemTime(scanStartTime));
  const std::optional<std::wstring> path =
      AskScanLogTarget(MainWindowHandle(), proposed, LogTitle(), TextOf(Text::kLogFileType),
                       TextOf(Text::kLogAllFiles));
  if (!path) return;
  if (WriteScanLog(*path)) return;
  // Reached only when the write failed. Both strings need names because MessageBoxW reads them
  // through their c_str pointers.
  const std::wstring message = ToWide(TextOf(Text::kLogSaveFailed));
  const std::wstring caption = ToWide(TextOf(Text::kScannerWindowTitle));
  MessageBoxW(MainWindowHandle(), message.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace velmora
