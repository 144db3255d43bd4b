// Which size each skin image is drawn with. Most images measure themselves; the main image's
// size is preset; the two indicator images share one size, as do the two check-box images
// and the two option-button images; in each pair the first image measured gives it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "shell/skin_config.h"

namespace velmora {

// The image settings, in loading order.
enum class SkinImageId : std::size_t {
  kMain,
  kProcessesScanned,
  kMalwareTracesScanned,
  kObjectsDetected,
  kIndicatorEmpty,
  kIndicatorFull,
  kHelpButton,
  kNextButton1,
  kNextButton2,
  kPreviousButton,
  kStartButton,
  kWarning,
  kSelectedRadio,
  kUnselectedRadio,
  kMinusBox,
  kPlusBox,
  kLocationIcon,
  kUncheckedCheckBox,
  kCheckedCheckBox,
  kBuyNowButton,
  kCleanInfectionsButton,
  kInfoBox,
  kCount
};
inline constexpr std::size_t kSkinImageCount = static_cast<std::size_t>(SkinImageId::kCount);

// The resource name the configuration gives an image.
const ConfigString& SkinImageName(const SkinConfig& config, SkinImageId id);

// The size records of all images.
class SkinImageSizes {
 public:
  SkinImageSizes();
  // The size an image is drawn with (its source rectangle).
  SkinSize Of(SkinImageId id) const;
  // A measured bitmap: fills the image's size record where it is still 0. An image without a
  // record of its own (the unselected option button) changes nothing.
  void Measured(SkinImageId id, std::int32_t width, std::int32_t height);

 private:
  SkinSize* Record(SkinImageId id);
  const SkinSize* Record(SkinImageId id) const;

  std::array<SkinSize, kSkinImageCount> own_{};
  SkinSize indicator_{};
  SkinSize radio_{};
  SkinSize checkBox_{};
};

}  // namespace velmora
