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
  return list.Read([](const std::vector<Detection>& detections, const DetectionCounters&) {
    std::vector<CleaningTarget> targets;
    for (const Detection& detection : detections) {
      for (std::uint32_t i = 0; i < detection.locations.size(); ++i) {
        const DetectionLocation& location = detection.locations[i];
        targets.push_back(
            {detection.id, i, location.text, location.kind, location.view, detection.name});
      }
    }
    return targets;
  });
}

CleaningSummary CleanLocations(const std::vector<CleaningTarget>& targets,
                               RemovalPlatform& platform, Quarantine* quarantine,
                               bool useViewDeletion) {
  CleaningSummary summary;
  summary.results.reserve(targets.size());
  summary.outcomes.reserve(targets.size());
  for (const CleaningTarget& target : targets) {
    RemovalRequest request;
    request.text = target.text;
    request.kind = static_cast<std::uint32_t>(target.kind);
    request.view = target.view;
    request.detection = target.detection;
    RemovalResult result = RemoveLocation(platform, quarantine, useViewDeletion, request);
    const RemovalOutcome outcome = result.outcome;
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
    summary.results.push_back({target.detectionId, target.index, StateOf(outcome)});
    summary.outcomes.push_back(outcome);
    summary.quarantineItems.push_back(std::move(result.quarantineItem));
    summary.reasons.push_back(std::move(result.reason));
  }
  return summary;
}

}  // namespace velmora
