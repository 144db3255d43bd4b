#include "clean/restore_point.h"

namespace velmora {

namespace {

constexpr std::size_t kMaxDescriptionUnits = 255;

enum class Step { kGoOn, kStop, kAskAgain };

Step OfferOnce(RestorePointPlatform& platform, std::u16string_view description) {
  if (!platform.LoadClient()) return Step::kGoOn;
  Step step = Step::kGoOn;
  if (!platform.Ask(RestorePrompt::kQuestion)) {
    step = Step::kGoOn;
  } else if (!platform.HasSetRestorePoint()) {
    step = platform.Ask(RestorePrompt::kError) ? Step::kGoOn : Step::kStop;
  } else {
    std::uint32_t status = 0;
    std::int64_t sequence = 0;
    if (platform.BeginRestorePoint(description, status, sequence)) {
      // Opened and closed at once, before the first object is removed.
      platform.EndRestorePoint(sequence);
      step = Step::kGoOn;
    } else if (status == kRestoreServiceDisabled) {
      step = platform.Ask(RestorePrompt::kDisabled) ? Step::kAskAgain : Step::kGoOn;
    } else {
      step = platform.Ask(RestorePrompt::kError) ? Step::kGoOn : Step::kStop;
    }
  }
  platform.FreeClient();
  return step;
}

}  // namespace

std::u16string RestorePointDescription(std::u16string_view name) {
  return std::u16string(name.substr(0, kMaxDescriptionUnits));
}

bool SystemRestorePoint(RestorePointPlatform& platform, std::u16string_view pointName) {
  const std::u16string description = RestorePointDescription(pointName);
  // A loop rather than the call again: the user may answer OK to the disabled prompt any
  // number of times.
  for (;;) {
    const Step step = OfferOnce(platform, description);
    if (step != Step::kAskAgain) return step == Step::kGoOn;
  }
}

}  // namespace velmora
