// The scan log the user saves from the results page: UTF-16 little-endian text without a
// byte-order mark, CR LF after every line, in the interface language. The core builds the
// whole text; the Windows side asks for the target and writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time_text.h"
#include "detection/detection_list.h"

namespace velmora {

// The texts of the [log] section of the string tables, as stored (several end with a space
// that the lines rely on).
struct ScanLogTexts {
  std::u16string_view title;  // a format with one %s: the program version
  std::u16string_view lastUpdate;
  std::u16string_view scanSettings;
  std::u16string_view scanType;
  std::u16string_view objects;
  std::u16string_view cleaning;
  std::u16string_view scanStart;
  std::u16string_view detected;
  std::u16string_view scanned;
  std::u16string_view files;
  std::u16string_view traces;
  std::u16string_view cookies;
  std::u16string_view processes;
  std::u16string_view found;
  std::u16string_view scanEnd;
  std::u16string_view scanTime;
  // Put after a location that a cleaning run left alone because it is a part of Windows or
  // of the scanner.
  std::u16string_view protectedNote;
  // After a cleaning run: the settings line, and the note after each location that says
  // what became of it.
  std::u16string_view cleaningOn{};
  std::u16string_view removedNote{};
  std::u16string_view scheduledNote{};
  std::u16string_view leftNote{};
  // The heading over the locations the administrator's rules exclude, and the note after
  // each (a format with one %s: the rule).
  std::u16string_view excludedHeading{};
  std::u16string_view excludedNote{};
};

// What the log reports of one scan, read at the moment of writing.
struct ScanLogFacts {
  std::u16string_view programVersionText;
  std::u16string_view lastUpdateText;
  CalendarTime scanStartTime;
  CalendarTime scanEndTime;
  std::uint32_t filesScanned = 0;
  std::uint32_t tracesScanned = 0;
  std::uint32_t processCount = 0;
  std::uint32_t lookupObjectCount = 0;
  std::uint32_t traceDetectionCount = 0;
};

// The time from start to end as a time of day: what is left below 24 hours. A scan whose
// end lies before its start (the clock was set back) lasted 0:00:00 as far as the log goes.
// Nothing when either time is not a valid calendar time.
std::optional<CalendarTime> ScanDuration(const CalendarTime& start, const CalendarTime& end);

// The whole log: title and version, data age, the settings, start, one line per location
// of every listed detection, the excluded locations under their own heading, the counters,
// end and duration. After a cleaning run (`cleaning` with a run in it) the settings say so
// and every location found is listed, the removed ones too, each with what became of it.
std::u16string BuildScanLog(const ScanLogTexts& texts, const ScanLogFacts& facts,
                            const std::vector<Detection>& detections,
                            const DateTimeFormatter& formatter,
                            const CleaningRecord* cleaning = nullptr);

// The name the save dialog proposes: "scan_" yyMMdd "-" HHmmss ".log" of the start time.
// Empty when the time is not valid.
std::u16string ProposedLogFileName(const CalendarTime& scanStartTime);

// The save dialog's filter: pairs of a shown text and its pattern ("*.log", then "*.*"), each
// ended by a NUL, and one more NUL at the end. A shown text that is empty, or that holds a
// NUL (which would end the list early), is replaced by its pattern.
std::u16string LogSaveFilter(std::u16string_view logFiles, std::u16string_view allFiles);

// The log text as the bytes of the file.
std::vector<std::uint8_t> ScanLogBytes(std::u16string_view text);

}  // namespace velmora
