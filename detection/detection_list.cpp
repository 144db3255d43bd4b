// Grouping findings by name, the risk classes and the counters.
#include "detection/detection_list.h"

#include <unordered_map>

#include "base/text_limits.h"

namespace velmora {

namespace {

// Names and locations longer than a 260-unit buffer holds are cut: the trace database and
// the lookup answer keep within that bound, so only damaged input is affected.
std::u16string_view Bounded(std::u16string_view text) { return text.substr(0, kMaxTextLength); }

}  // namespace

std::u16string LowerCaseName(std::u16string_view name) {
  std::u16string lower(Bounded(name));
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

RiskLevel LookupRisk(std::u16string_view lowerCaseName) {
  if (lowerCaseName == u"heuristic.hiddenmodule") return RiskLevel::kLow;
  if (lowerCaseName.substr(0, 9) == u"riskware.") return RiskLevel::kMedium;
  return RiskLevel::kHigh;
}

void DetectionList::AddTraceDetection(std::u16string_view name, std::u16string_view location,
                                      LocationKind kind, FoundInView view) {
  Add(name, location, kind, DetectionSource::kTraceDatabase, view);
}

void DetectionList::AddLookupDetection(std::u16string_view name, std::u16string_view path) {
  Add(name, path, LocationKind::kFile, DetectionSource::kLookupService, FoundInView::kNone);
}

void DetectionList::Add(std::u16string_view name, std::u16string_view location, LocationKind kind,
                        DetectionSource source, FoundInView view) {
  // Everything that can allocate happens before the lock, so the painter waits only for the
  // append itself.
  std::u16string lower = LowerCaseName(name);
  DetectionLocation entry{std::u16string(Bounded(location)), kind, CleanedState::kNotCleaned, view};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counters_.objectsDetected;
    if (source == DetectionSource::kLookupService) ++counters_.lookupObjectCount;
    Detection* existing = nullptr;
    for (Detection& detection : detections_) {
      if (detection.name == lower) {
        existing = &detection;
        break;
      }
    }
    if (existing != nullptr) {
      // Risk and source stay those of the first finding.
      existing->locations.push_back(std::move(entry));
    } else {
      ++counters_.detectionCount;
      if (source == DetectionSource::kTraceDatabase) ++counters_.traceDetectionCount;
      const RiskLevel risk =
          source == DetectionSource::kTraceDatabase ? RiskLevel::kMedium : LookupRisk(lower);
      Detection detection{nextId_++, std::move(lower), {}, risk, source, false};
      detection.locations.push_back(std::move(entry));
      detections_.push_back(std::move(detection));
    }
  }
  if (view_ != nullptr) {
    view_->Invalidate(ScanControl::kTopRightPanelStatic);
    view_->Invalidate(ScanControl::kResultsListClient);
  }
}

DetectionCounters DetectionList::Counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

void DetectionList::SetExpanded(std::uint32_t id, bool expanded) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Detection& detection : detections_) {
    if (detection.id == id) detection.expanded = expanded;
  }
}

std::vector<std::uint32_t> DetectionList::RemoveCleanedLocations(std::uint32_t count) {
  std::vector<std::uint32_t> removed;
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::uint32_t i = 0; i < count && !detections_.empty(); ++i) {
    Detection& first = detections_.front();
    if (!first.locations.empty()) first.locations.erase(first.locations.begin());
    if (first.locations.empty()) {
      removed.push_back(first.id);
      detections_.erase(detections_.begin());
    }
  }
  return removed;
}

std::vector<std::uint32_t> DetectionList::ApplyCleaning(
    const std::vector<CleanedLocation>& results) {
  std::unordered_map<std::uint32_t, std::vector<const CleanedLocation*>> byDetection;
  for (const CleanedLocation& result : results) byDetection[result.detectionId].push_back(&result);

  std::vector<std::uint32_t> removed;
  std::lock_guard<std::mutex> lock(mutex_);
  for (Detection& detection : detections_) {
    const auto found = byDetection.find(detection.id);
    if (found == byDetection.end()) continue;
    // Marked first and erased afterwards, so the indexes the run reported stay valid.
    for (const CleanedLocation* result : found->second) {
      if (result->index < detection.locations.size()) {
        detection.locations[result->index].cleaned = result->state;
      }
    }
    std::erase_if(detection.locations, [](const DetectionLocation& location) {
      return location.cleaned == CleanedState::kGone;
    });
    if (detection.locations.empty()) removed.push_back(detection.id);
  }
  std::erase_if(detections_,
                [](const Detection& detection) { return detection.locations.empty(); });
  return removed;
}

void DetectionList::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  detections_.clear();
}

}  // namespace velmora
