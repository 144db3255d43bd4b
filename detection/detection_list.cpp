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

// The name is cut before folding, so names that differ only past the limit fall under the same
// Detection. Units outside A-Z pass through unchanged: "RiskWare.Ä" becomes "riskware.Ä".
std::u16string LowerCaseName(std::u16string_view name) {
  std::u16string lower(Bounded(name));
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

// Needs the output of LowerCaseName, since both comparisons are case-sensitive. The first wants
// the whole name, the second only its first nine units; a name shorter than nine is simply
// compared as it is and falls through to high.
RiskLevel LookupRisk(std::u16string_view lowerCaseName) {
  if (lowerCaseName == u"heuristic.hiddenmodule") return RiskLevel::kLow;
  if (lowerCaseName.substr(0, 9) == u"riskware.") return RiskLevel::kMedium;
  return RiskLevel::kHigh;
}

// False for a Detection without locations too. Add and ExcludeByDigests compare this answer before
// and after a change to decide whether detectionCount moves.
bool HasActiveLocation(const Detection& detection) {
  for (const DetectionLocation& location : detection.locations) {
    if (location.excludedBy.empty()) return true;
  }
  return false;
}

void DetectionList::AddTraceDetection(std::u16string_view name, std::u16string_view location,
                                      LocationKind kind, FoundInView view) {
  // Traces arrive without digests, so a sha1: or md5: rule cannot match them here;
  // ExcludeByDigests makes up for that later.
  Add(name, location, kind, DetectionSource::kTraceDatabase, view, {}, {});
}

void DetectionList::AddLookupDetection(std::u16string_view name, std::u16string_view path,
                                       std::u16string_view md5, std::u16string_view sha1) {
  Add(name, path, LocationKind::kFile, DetectionSource::kLookupService, FoundInView::kNone, md5,
      sha1);
}

void DetectionList::SetExclusions(ExclusionSet exclusions) {
  std::lock_guard<std::mutex> lock(mutex_);
  exclusions_ = std::move(exclusions);
}

void DetectionList::Add(std::u16string_view name, std::u16string_view location, LocationKind kind,
                        DetectionSource source, FoundInView view, std::u16string_view md5,
                        std::u16string_view sha1) {
  // Everything that can allocate happens before the lock, so the painter waits only for the
  // append itself. The rules are set before the scan and not changed while it runs.
  std::u16string lower = LowerCaseName(name);
  // The order given here is a placeholder; the real one depends on the Detection's other locations
  // and is set under the lock.
  DetectionLocation entry{
      std::u16string(Bounded(location)), kind, CleanedState::kNotCleaned, view, {}, 0};
  if (const ExclusionRule* rule =
          exclusions_.Match({lower, entry.text, static_cast<std::uint32_t>(kind),
                             static_cast<std::uint32_t>(view), md5, sha1})) {
    // The rule is stored as text, so the location does not depend on the rule set staying in
    // place.
    entry.excludedBy = ExclusionRuleText(*rule);
  }
  const bool excluded = !entry.excludedBy.empty();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (excluded) {
      ++counters_.excludedObjects;
    } else {
      ++counters_.objectsDetected;
      if (source == DetectionSource::kLookupService) ++counters_.lookupObjectCount;
    }
    Detection* existing = nullptr;
    // Names are stored already folded, so plain equality groups "Trojan.X" and "trojan.x" under
    // one Detection.
    for (Detection& detection : detections_) {
      if (detection.name == lower) {
        existing = &detection;
        break;
      }
    }
    if (existing != nullptr) {
      // Risk and source stay those of the first finding. A Detection that had only excluded
      // locations becomes an infection with its first one that is not.
      if (!excluded && !HasActiveLocation(*existing)) {
        // Tested before the new location is appended; afterwards HasActiveLocation would be true
        // for this Detection and the change would go unseen. The trace counter follows the source
        // of the first finding, not of this one.
        ++counters_.detectionCount;
        if (existing->source == DetectionSource::kTraceDatabase) ++counters_.traceDetectionCount;
      }
      // Counted on from the last location and not from the size: if 0 and 1 were cleaned away and
      // 2 remains, the next is 3, where the size would give 1 and break the order.
      entry.order = existing->locations.empty() ? 0 : existing->locations.back().order + 1;
      existing->locations.push_back(std::move(entry));
    } else {
      if (!excluded) {
        ++counters_.detectionCount;
        if (source == DetectionSource::kTraceDatabase) ++counters_.traceDetectionCount;
      }
      // A trace is medium whatever its name. The risk is worked out in its own statement because
      // the next one moves `lower` away.
      const RiskLevel risk =
          source == DetectionSource::kTraceDatabase ? RiskLevel::kMedium : LookupRisk(lower);
      Detection detection{nextId_++, std::move(lower), {}, risk, source, false};
      detection.locations.push_back(std::move(entry));
      detections_.push_back(std::move(detection));
    }
  }
  // The lock has been released by now, so a paint that follows can take it in Read.
  if (view_ != nullptr) {
    view_->Invalidate(ScanControl::kTopRightPanelStatic);
    view_->Invalidate(ScanControl::kResultsListClient);
  }
}

void DetectionList::ExcludeByDigests(
    const std::function<bool(std::u16string_view, std::u16string&, std::u16string&)>& digestsOf) {
  // Without a digest rule the second comparison could find nothing that Add had not already found,
  // so neither the lock nor the digest lookups are spent.
  if (!exclusions_.HasDigestRules()) return;
  // Held across the calls to `digestsOf`, so that function must not call back into this list: the
  // mutex is not recursive and would block.
  std::lock_guard<std::mutex> lock(mutex_);
  std::u16string md5;
  std::u16string sha1;
  for (Detection& detection : detections_) {
    // Taken before the locations change, to tell a Detection that loses its last active location
    // now from one that had none to begin with.
    const bool wasActive = HasActiveLocation(detection);
    for (DetectionLocation& location : detection.locations) {
      // Passing over locations already excluded keeps them from being moved between the counters
      // twice.
      if (!location.excludedBy.empty() || location.kind != LocationKind::kFile) continue;
      md5.clear();
      sha1.clear();
      if (!digestsOf(location.text, md5, sha1)) continue;
      // The 1 and 0 are LocationKind::kFile and FoundInView::kNone as plain numbers. Path and name
      // rules take part again, but those would have matched in Add already.
      const ExclusionRule* rule =
          exclusions_.Match({detection.name, location.text, 1, 0, md5, sha1});
      if (rule == nullptr) continue;
      location.excludedBy = ExclusionRuleText(*rule);
      // Takes back what Add counted and books the location as excluded, so the sum of the two
      // counters stays the same.
      --counters_.objectsDetected;
      ++counters_.excludedObjects;
      if (detection.source == DetectionSource::kLookupService) --counters_.lookupObjectCount;
    }
    // With two active files, excluding one leaves detectionCount alone; excluding both lowers it
    // by one, once.
    if (wasActive && !HasActiveLocation(detection)) {
      --counters_.detectionCount;
      if (detection.source == DetectionSource::kTraceDatabase) --counters_.traceDetectionCount;
    }
  }
}

DetectionCounters DetectionList::Counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

void DetectionList::SetExpanded(std::uint32_t id, bool expanded) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An id that has already left the list changes nothing.
  for (Detection& detection : detections_) {
    if (detection.id == id) detection.expanded = expanded;
  }
}

std::vector<std::uint32_t> DetectionList::RemoveCleanedLocations(std::uint32_t count) {
  std::vector<std::uint32_t> removed;
  std::lock_guard<std::mutex> lock(mutex_);
  // Works from the front of the list. With two Detections of two locations each and a count of 3,
  // the first Detection goes whole and its id is returned, while the second keeps one location. A
  // count beyond what is listed stops at the empty list.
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
  // Grouped before the lock is taken, so the list is walked once under it. The pointers refer into
  // `results`, which outlives the map.
  std::unordered_map<std::uint32_t, std::vector<const CleanedLocation*>> byDetection;
  for (const CleanedLocation& result : results) byDetection[result.detectionId].push_back(&result);

  std::vector<std::uint32_t> removed;
  std::lock_guard<std::mutex> lock(mutex_);
  // A run counts even when it reports no results.
  ++cleaning_.runs;
  for (Detection& detection : detections_) {
    const auto found = byDetection.find(detection.id);
    if (found == byDetection.end()) continue;
    // Marked first and erased afterwards, so the indexes the run reported stay valid.
    for (const CleanedLocation* result : found->second) {
      if (result->index < detection.locations.size()) {
        DetectionLocation& location = detection.locations[result->index];
        location.cleaned = result->state;
        if (result->state == CleanedState::kGone) {
          // Copied after its state is set, so the record holds the location as gone along with the
          // name, which may leave the list with its Detection.
          cleaning_.gone.push_back({detection.id, detection.name, location, result->outcome});
        }
      }
    }
    std::erase_if(detection.locations, [](const DetectionLocation& location) {
      return location.cleaned == CleanedState::kGone;
    });
    // Only the id is noted here; erasing the Detection inside the loop would invalidate the
    // iteration.
    if (detection.locations.empty()) removed.push_back(detection.id);
  }
  std::erase_if(detections_,
                [](const Detection& detection) { return detection.locations.empty(); });
  return removed;
}

void DetectionList::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The counters, the cleaning record and nextId_ are kept, so a Detection added later never gets
  // the id of one cleared here.
  detections_.clear();
}

}  // namespace velmora
