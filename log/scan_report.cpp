/*
 * Turns the results of one scan into a single JSON document. BuildScanReportJson walks a filled
 * ScanReport once: detections with their locations, and the modules, become arrays first and are
 * then moved into the document beside the times, counters and lookup result. Small helpers turn
 * enum values into the report's fixed words and calendar times into text or null, while UTF-16
 * text passes through ToUtf8. No state is kept between calls, and the ordered JSON type writes
 * keys in the order they are inserted.
 */
#include "log/scan_report.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "base/utf8_text.h"

namespace velmora {

namespace {

using Json = nlohmann::ordered_json;

// An invalid time becomes JSON null. Otherwise the returned Json copies the characters, so the
// local buffer may go away.
Json Time(const CalendarTime& t) {
  if (!IsValidCalendarTime(t)) return nullptr;
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

const char* RiskName(RiskLevel risk) {
  switch (risk) {
    case RiskLevel::kHigh:
      return "high";
    case RiskLevel::kMedium:
      return "medium";
    case RiskLevel::kLow:
      return "low";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new level is not handled.
  return "low";
}

const char* OutcomeName(RemovalOutcome outcome) {
  switch (outcome) {
    case RemovalOutcome::kRemoved:
      return "removed";
    case RemovalOutcome::kScheduled:
      return "scheduled";
    case RemovalOutcome::kLeft:
      return "left";
    case RemovalOutcome::kProtected:
      return "protected";
  }
  return "left";
}

const char* LookupName(LookupOutcome outcome) {
  switch (outcome) {
    case LookupOutcome::kAnswered:
      return "answered";
    case LookupOutcome::kFailed:
      return "failed";
    case LookupOutcome::kSkipped:
      return "skipped";
  }
  return "skipped";
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t unit = text[i];
    // The length test comes before the look at the next unit, so a high surrogate at the end of
    // the text counts as a lone one.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00, for example, gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low half is then
      // skipped so that it is not converted again.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::string BuildScanReportJson(const ScanReport& report) {
  // Made an array explicitly, since a default Json is null: a scan that found nothing reports []
  // here.
  Json detections = Json::array();
  for (const ReportDetection& detection : report.detections) {
    Json locations = Json::array();
    for (const ReportLocation& location : detection.locations) {
      Json entry = {{"location", ToUtf8(location.text)}, {"kind", LocationKindName(location.kind)}};
      if (location.kind != LocationKind::kFile) {
        // A location that is not a file always has this key, with null when the view is not known;
        // a file has no such key.
        entry["view"] =
            location.view ? Json(*location.view == RegistryView::k64 ? 64 : 32) : Json(nullptr);
      }
      if (!location.excludedBy.empty()) {
        // The exclusion decides before any recorded outcome: `location.cleaning` is not read for
        // an excluded location. Without a cleaning run the value is null, but the rule is still
        // named.
        entry["cleaning"] = report.cleaned ? Json("excluded") : Json(nullptr);
        entry["excluded"] = ToUtf8(location.excludedBy);
      } else {
        entry["cleaning"] =
            location.cleaning ? Json(OutcomeName(*location.cleaning)) : Json(nullptr);
      }
      // This key and the reason are left out when empty, unlike "cleaning", which is written as
      // null.
      if (!location.quarantineItem.empty()) {
        entry["quarantineItem"] = ToUtf8(location.quarantineItem);
      }
      if (!location.reason.empty()) entry["reason"] = ToUtf8(location.reason);
      locations.push_back(std::move(entry));
    }
    detections.push_back(
        {{"name", ToUtf8(detection.name)},
         {"risk", RiskName(detection.risk)},
         {"source", detection.source == DetectionSource::kLookupService ? "lookup service"
                                                                        : "trace database"},
         {"locations", std::move(locations)}});
  }
  Json modules = Json::array();
  for (const ReportModule& module : report.modules) {
    modules.push_back({{"path", ToUtf8(module.path)},
                       {"md5", ToUtf8(module.md5)},
                       {"sha1", ToUtf8(module.sha1)}});
  }

  Json document = {
      {"product", {{"name", "Quintaro Velmora"}, {"version", ToUtf8(report.version)}}},
      {"traceData", {{"date", Time(report.traceDataDate)}}},
      {"machine",
       {{"windows", std::to_string(report.osMajor) + "." + std::to_string(report.osMinor)},
        {"wow64", report.wow64}}},
      {"scan", {{"start", Time(report.scanStartTime)}, {"end", Time(report.scanEndTime)}}},
      {"scanned",
       {{"files", report.filesScanned},
        {"traces", report.tracesScanned},
        {"processes", report.processCount}}},
      {"found",
       {{"objects", report.counters.objectsDetected},
        {"detections", report.counters.detectionCount},
        {"traceDetections", report.counters.traceDetectionCount},
        {"lookupObjects", report.counters.lookupObjectCount},
        {"excludedObjects", report.counters.excludedObjects}}},
      {"lookup", LookupName(report.lookup)},
      {"detections", std::move(detections)},
      {"modules", std::move(modules)},
  };
  // Added last, so it follows the modules, and only when the cleaning run has an id.
  if (!report.quarantineRun.empty()) document["quarantineRun"] = ToUtf8(report.quarantineRun);
  // Every text went through ToUtf8, so nothing can make the writer refuse it.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velmora
