// A cleaning run: every listed location, in list order, handed to the removal engine, and
// an account of what became of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clean/removal_engine.h"
#include "detection/detection_list.h"

namespace velmora {

// A location as the run takes it, copied out of the list so that no removal runs under
// the list's lock.
struct CleaningTarget {
  std::uint32_t detectionId;
  std::uint32_t index;
  std::u16string text;
  LocationKind kind;
  FoundInView view = FoundInView::kNone;
  std::u16string detection;  // the Detection's name, for the quarantine's listing
};

struct CleaningSummary {
  std::uint32_t removed = 0;
  std::uint32_t scheduled = 0;  // in use: deleted when Windows starts next
  std::uint32_t left = 0;
  std::uint32_t protectedCount = 0;
  std::vector<CleanedLocation> results;         // one per target, in list order
  std::vector<RemovalOutcome> outcomes;         // the same, as the engine told them apart
  std::vector<std::u16string> quarantineItems;  // the same: the saved copy's id, or empty
  std::vector<std::u16string> reasons;          // the same: why a location was left, or empty

  // What the user is told was removed: removed now or at the next start.
  std::uint32_t Gone() const { return removed + scheduled; }
};

// Every listed location in list order, except those an exclusion rule covers.
std::vector<CleaningTarget> CleaningTargets(const DetectionList& list);

// Every location is saved in `quarantine` before it goes (null: no copies).
CleaningSummary CleanLocations(const std::vector<CleaningTarget>& targets,
                               RemovalPlatform& platform, Quarantine* quarantine,
                               bool useViewDeletion);

CleanedState StateOf(RemovalOutcome outcome);

}  // namespace velmora
