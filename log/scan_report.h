// The machine-readable report of an unattended scan: one JSON document (UTF-8) with what was
// scanned, what was found where, what the cleaning did with it, and every module's digests.
// Its form is fixed by docs/report.schema.json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time_text.h"
#include "base/registry_root.h"
#include "detection/detection_list.h"
#include "detection/removal_outcome.h"

namespace velmora {

enum class LookupOutcome : std::uint32_t {
  kAnswered,  // the service answered in full
  kFailed,    // the service could not be reached or its answer was cut off
  kSkipped,   // no lookup was made
};

struct ReportLocation {
  std::u16string text;
  LocationKind kind = LocationKind::kFile;
  std::optional<RegistryView> view;        // registry locations: the view it was found in
  std::optional<RemovalOutcome> cleaning;  // only after a cleaning run
  std::u16string quarantineItem;           // the saved copy's id, when the cleaning made one
  std::u16string reason;                   // why the cleaning left it, when that is known
  std::u16string excludedBy{};  // the exclusion rule that covers it; empty when none does
};

struct ReportDetection {
  std::u16string name;
  RiskLevel risk = RiskLevel::kLow;
  DetectionSource source = DetectionSource::kTraceDatabase;
  std::vector<ReportLocation> locations;
};

struct ReportModule {
  std::u16string path;
  std::u16string md5;   // lower-case hexadecimal
  std::u16string sha1;  // upper-case hexadecimal
};

struct ScanReport {
  std::u16string version;  // the program's file version
  CalendarTime traceDataDate;
  std::uint32_t osMajor = 0;
  std::uint32_t osMinor = 0;
  bool wow64 = false;
  CalendarTime scanStartTime;
  CalendarTime scanEndTime;
  std::uint32_t filesScanned = 0;
  std::uint32_t tracesScanned = 0;
  std::uint32_t processCount = 0;
  DetectionCounters counters;
  LookupOutcome lookup = LookupOutcome::kSkipped;
  bool cleaned = false;  // a cleaning run took the locations: excluded ones say "excluded"
  std::vector<ReportDetection> detections;
  std::vector<ReportModule> modules;
  std::u16string quarantineRun;  // the cleaning run's id in the quarantine, when it saved any
};

// The report as UTF-8 JSON text, indented, ending with a line end. Times are local times in
// the ISO 8601 form without zone ("2012-02-27T09:05:07"), or null when not valid. Text that
// is not well-formed UTF-16 (a lone surrogate) is written with U+FFFD in its place.
std::string BuildScanReportJson(const ScanReport& report);

// The conversion the report uses for every text.
std::string ToUtf8(std::u16string_view text);

}  // namespace velmora
