// The detections of a scan: one Detection per malware name, holding the places where it was
// found in the order they were found, and the counters the interface, the request, the
// cleaner and the log read.
//
// The scan thread adds while the interface thread paints. One mutex guards the list: the
// add operations hold it while they append, and a reader holds it for one pass over the list
// (Read), so a reader never sees a half-built Detection or location and a paint costs one
// short lock, not a copy.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "detection/exclusions.h"
#include "detection/removal_outcome.h"
#include "detection/scan_state.h"

namespace velmora {

enum class LocationKind : std::uint32_t { kFile = 1, kRegistryValue = 2, kRegistryKey = 3 };
// The kind's name in the files this program writes (the report, the quarantine's manifests).
inline const char* LocationKindName(LocationKind kind) {
  switch (kind) {
    case LocationKind::kFile:
      return "file";
    case LocationKind::kRegistryValue:
      return "registry value";
    case LocationKind::kRegistryKey:
      return "registry key";
  }
  return "file";
}
enum class RiskLevel : std::uint32_t { kLow = 1, kMedium = 2, kHigh = 3 };
enum class DetectionSource : std::uint32_t { kTraceDatabase = 1, kLookupService = 2 };

// What the last cleaning run made of a location that is still listed.
enum class CleanedState : std::uint32_t {
  kNotCleaned,  // no run has tried it yet
  kGone,        // removed, or scheduled for deletion at restart: it leaves the list
  kLeft,        // it resisted and is still there
  kProtected,   // a part of Windows or the scanner: the cleaning never touches it
};

// The registry view a registry location was found in: the program's own (32-bit) view, or
// the 64-bit view that the view rules also look into on 64-bit Windows. Files have none.
enum class FoundInView : std::uint32_t { kNone = 0, k32 = 32, k64 = 64 };

struct DetectionLocation {
  std::u16string text;  // at most 259 characters
  LocationKind kind;
  CleanedState cleaned = CleanedState::kNotCleaned;
  FoundInView view = FoundInView::kNone;
  // The administrator's rule that covers it, as a line of an exclusions file; empty when
  // none does. An excluded location is listed and reported but never cleaned or counted.
  std::u16string excludedBy{};
  // Its place among its Detection's locations in the order they were found; stays when
  // the locations before it leave the list.
  std::uint32_t order = 0;
};

// One location's result from a cleaning run: which Detection, which of its locations (its
// index when the run took it), and what became of it.
struct CleanedLocation {
  std::uint32_t detectionId;
  std::uint32_t index;
  CleanedState state;
  RemovalOutcome outcome = RemovalOutcome::kLeft;  // the engine's word, finer than `state`
};

// A location a cleaning run removed (now or at the next start), kept for the log after the
// location has left the list.
struct GoneLocation {
  std::uint32_t detectionId;
  std::u16string name;  // its Detection's
  DetectionLocation location;
  RemovalOutcome outcome;
};

// What the cleaning runs of this program run did: how many there were, and the locations
// they removed, in the order they went.
struct CleaningRecord {
  std::uint32_t runs = 0;
  std::vector<GoneLocation> gone;
};

struct Detection {
  std::uint32_t id;     // stable for the life of the list: what the interface keys its windows on
  std::u16string name;  // lower-cased, at most 259 characters
  std::vector<DetectionLocation> locations;  // never empty while the Detection is listed
  RiskLevel risk;
  DetectionSource source;
  bool expanded = false;
};

// Excluded locations count only in `excludedObjects`; a Detection counts once it has a
// location that is not excluded.
struct DetectionCounters {
  std::uint32_t objectsDetected = 0;      // every location added, from either source
  std::uint32_t detectionCount = 0;       // every new Detection
  std::uint32_t traceDetectionCount = 0;  // every new Detection created by a trace
  std::uint32_t lookupObjectCount = 0;    // every location the lookup service added
  std::uint32_t excludedObjects = 0;      // every location an exclusion rule covers
};

// Whether a Detection has a location that is not excluded: only such a one is an infection.
bool HasActiveLocation(const Detection& detection);

// The lower-case form used for names: A-Z only, as everywhere else in the program.
std::u16string LowerCaseName(std::u16string_view name);

// The risk of a name the lookup service reports first.
RiskLevel LookupRisk(std::u16string_view lowerCaseName);

class DetectionList {
 public:
  // `view` is told which controls to repaint after an addition; it may be null.
  explicit DetectionList(const ScanState* view = nullptr) : view_(view) {}

  void AddTraceDetection(std::u16string_view name, std::u16string_view location, LocationKind kind,
                         FoundInView view = FoundInView::kNone);
  // `md5` and `sha1`: the digests of the file when it was fingerprinted, else empty.
  void AddLookupDetection(std::u16string_view name, std::u16string_view path,
                          std::u16string_view md5 = {}, std::u16string_view sha1 = {});

  // The administrator's rules, set before the scan starts; every location added afterwards
  // is compared with them.
  void SetExclusions(ExclusionSet exclusions);
  const ExclusionSet& Exclusions() const { return exclusions_; }

  // Once the module files' digests are known: the file locations found before (by traces)
  // whose file has digests are compared with the rules again, digests included.
  // `digestsOf(path, md5, sha1)` fills the digests and returns true when it knows them.
  void ExcludeByDigests(const std::function<bool(std::u16string_view path, std::u16string& md5,
                                                 std::u16string& sha1)>& digestsOf);

  // Calls read(detections, counters) under the lock; keep it short (one paint).
  template <typename Reader>
  decltype(auto) Read(Reader&& read) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return read(static_cast<const std::vector<Detection>&>(detections_),
                static_cast<const DetectionCounters&>(counters_));
  }
  // The same with what the cleaning runs did: read(detections, counters, record).
  template <typename Reader>
  decltype(auto) ReadWithCleaning(Reader&& read) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return read(static_cast<const std::vector<Detection>&>(detections_),
                static_cast<const DetectionCounters&>(counters_),
                static_cast<const CleaningRecord&>(cleaning_));
  }
  DetectionCounters Counters() const;

  // The interface's plus/minus box.
  void SetExpanded(std::uint32_t id, bool expanded);

  // After a cleaning run: the first `count` locations go, in list order, and every Detection
  // left without locations goes with them. Returns the ids of the Detections removed, so the
  // interface can destroy their windows. The counters keep their values.
  std::vector<std::uint32_t> RemoveCleanedLocations(std::uint32_t count);

  // After a cleaning run that reports what became of each location: the gone ones leave the
  // list (into the cleaning record), the others stay and keep their state. Returns the ids of
  // the Detections left without locations, which leave the list too. Unknown ids and indexes
  // are passed over.
  std::vector<std::uint32_t> ApplyCleaning(const std::vector<CleanedLocation>& results);

  void Clear();

 private:
  void Add(std::u16string_view name, std::u16string_view location, LocationKind kind,
           DetectionSource source, FoundInView view, std::u16string_view md5,
           std::u16string_view sha1);

  mutable std::mutex mutex_;
  std::vector<Detection> detections_;
  DetectionCounters counters_;
  CleaningRecord cleaning_;
  ExclusionSet exclusions_;
  std::uint32_t nextId_ = 1;
  const ScanState* view_;
};

}  // namespace velmora
