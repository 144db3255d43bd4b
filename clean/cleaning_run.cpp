#include "clean/cleaning_run.h"

namespace velmora {

CleanedState StateOf(RemovalOutcome outcome) {
  switch (outcome) {
    case RemovalOutcome::kRemoved:
    case RemovalOutcome::kScheduled:
      return CleanedState::kGone;
    case RemovalOutcome::kLeft:
      return CleanedState::kLeft;
    case RemovalOutcome::kProtected:
      return CleanedState::kProtected;
  }
  return CleanedState::kLeft;
}

std::vector<CleaningTarget> CleaningTargets(const DetectionList& list) {
  const bool restrictViews = !list.Exclusions().Empty();
  return list.Read([&](const std::vector<Detection>& detections, const DetectionCounters&) {
    std::vector<CleaningTarget> targets;
    for (const Detection& detection : detections) {
      for (std::uint32_t i = 0; i < detection.locations.size(); ++i) {
        const DetectionLocation& location = detection.locations[i];
        if (!location.excludedBy.empty()) continue;
        std::optional<RegistryView> onlyView;
        if (restrictViews && location.view != FoundInView::kNone) {
          onlyView = location.view == FoundInView::k64 ? RegistryView::k64 : RegistryView::k32;
        }
        targets.push_back({detection.id, i, location.text, location.kind, onlyView});
      }
    }
    return targets;
  });
}

CleaningSummary CleanLocations(const std::vector<CleaningTarget>& targets,
                               RemovalPlatform& platform, bool useViewDeletion) {
  CleaningSummary summary;
  summary.results.reserve(targets.size());
  summary.outcomes.reserve(targets.size());
  for (const CleaningTarget& target : targets) {
    const RemovalOutcome outcome =
        RemoveLocation(platform, useViewDeletion, target.text,
                       static_cast<std::uint32_t>(target.kind), target.onlyView);
    switch (outcome) {
      case RemovalOutcome::kRemoved:
        ++summary.removed;
        break;
      case RemovalOutcome::kScheduled:
        ++summary.scheduled;
        break;
      case RemovalOutcome::kLeft:
        ++summary.left;
        break;
      case RemovalOutcome::kProtected:
        ++summary.protectedCount;
        break;
    }
    summary.results.push_back({target.detectionId, target.index, StateOf(outcome), outcome});
    summary.outcomes.push_back(outcome);
  }
  return summary;
}

}  // namespace velmora
