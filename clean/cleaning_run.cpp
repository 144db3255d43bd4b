#include "clean/cleaning_run.h"

#include <algorithm>
#include <optional>

namespace velmora {

namespace {

// Locations are saved in batches of this many (one flush and one manifest for all), and
// then removed one by one: each is saved before it goes, and a run killed in between leaves
// saved locations that are still there, never removed ones without a copy.
constexpr std::size_t kSaveBatch = 64;

// Answers the engine's Save from a batch saved before; what the batch did not foresee goes
// to the quarantine itself.
class SavedBatch final : public Quarantine {
 public:
  SavedBatch(Quarantine& quarantine, std::vector<QuarantineTarget> targets)
      : quarantine_(quarantine), targets_(std::move(targets)) {
    results_ = quarantine_.SaveAll(targets_);
  }
  QuarantineResult Save(const QuarantineTarget& target) override {
    for (std::size_t i = next_; i < targets_.size(); ++i) {
      if (targets_[i] == target && i < results_.size()) {
        next_ = i + 1;
        return results_[i];
      }
    }
    return quarantine_.Save(target);
  }

 private:
  Quarantine& quarantine_;
  std::vector<QuarantineTarget> targets_;
  std::vector<QuarantineResult> results_;
  std::size_t next_ = 0;
};

RemovalRequest RequestOf(const CleaningTarget& target) {
  RemovalRequest request;
  request.text = target.text;
  request.kind = static_cast<std::uint32_t>(target.kind);
  request.view = target.view;
  request.detection = target.detection;
  return request;
}

}  // namespace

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
        // The administrator's rules say never touch it.
        if (!location.excludedBy.empty()) continue;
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
  std::optional<SavedBatch> batch;
  // The batch's protected checks, asked once for the copy and the removal both.
  std::vector<std::optional<bool>> protectedFiles(targets.size());
  for (std::size_t index = 0; index < targets.size(); ++index) {
    const CleaningTarget& target = targets[index];
    if (quarantine != nullptr && index % kSaveBatch == 0) {
      std::vector<QuarantineTarget> ahead;
      for (std::size_t k = index; k < std::min(targets.size(), index + kSaveBatch); ++k) {
        RemovalRequest request = RequestOf(targets[k]);
        if (targets[k].kind == LocationKind::kFile) {
          protectedFiles[k] = platform.IsProtectedFile(targets[k].text);
          request.knownProtected = protectedFiles[k];
        }
        if (std::optional<QuarantineTarget> saved = QuarantineTargetFor(platform, request)) {
          ahead.push_back(std::move(*saved));
        }
      }
      batch.emplace(*quarantine, std::move(ahead));
    }
    RemovalRequest request = RequestOf(target);
    request.knownProtected = protectedFiles[index];
    RemovalResult result =
        RemoveLocation(platform, batch ? &*batch : nullptr, useViewDeletion, request);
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
    summary.results.push_back({target.detectionId, target.index, StateOf(outcome), outcome});
    summary.outcomes.push_back(outcome);
    summary.quarantineItems.push_back(std::move(result.quarantineItem));
    summary.reasons.push_back(std::move(result.reason));
  }
  return summary;
}

}  // namespace velmora
