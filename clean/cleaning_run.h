// A cleaning run: every listed location, in list order, handed to the removal engine, and
// an account of what became of each.
#pragma once

#include <cstdint>
#include <optional>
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
  // Registry locations while exclusions are in force: only the view the location was found
  // in is touched, so that removing one view's copy never takes the other, excluded, one.
  std::optional<RegistryView> onlyView;
};

struct CleaningSummary {
  std::uint32_t removed = 0;
  std::uint32_t scheduled = 0;  // in use: deleted when Windows starts next
  std::uint32_t left = 0;
  std::uint32_t protectedCount = 0;
  std::vector<CleanedLocation> results;  // one per target, in list order
  std::vector<RemovalOutcome> outcomes;  // the same, as the engine told them apart

  // What the user is told was removed: removed now or at the next start.
  std::uint32_t Gone() const { return removed + scheduled; }
};

// Every listed location in list order, except those an exclusion rule covers.
std::vector<CleaningTarget> CleaningTargets(const DetectionList& list);

CleaningSummary CleanLocations(const std::vector<CleaningTarget>& targets,
                               RemovalPlatform& platform, bool useViewDeletion);

CleanedState StateOf(RemovalOutcome outcome);

}  // namespace velmora
