/*
 * Maps each skin image to its configured resource name and keeps the size it is drawn with.
 * Measured writes and Of reads through Record, which sends an id either to its own entry or to a
 * record shared by a pair. A side that is already set is never overwritten, so the order of
 * Measured calls decides which picture sizes a shared record. Nothing here locks; measuring has to
 * finish before sizes are read from other threads.
 */
#include "shell/skin_image_sizes.h"

namespace velmora {

const ConfigString& SkinImageName(const SkinConfig& config, SkinImageId id) {
  switch (id) {
    case SkinImageId::kMain:
      return config.mainImage;
    case SkinImageId::kProcessesScanned:
      return config.processesScannedImage;
    case SkinImageId::kMalwareTracesScanned:
      return config.malwareTracesScannedImage;
    case SkinImageId::kObjectsDetected:
      return config.objectsDetectedImage;
    case SkinImageId::kIndicatorEmpty:
      return config.indicatorEmptyImage;
    case SkinImageId::kIndicatorFull:
      return config.indicatorFullImage;
    case SkinImageId::kHelpButton:
      return config.helpButtonImage;
    case SkinImageId::kNextButton1:
      return config.nextButton1Image;
    case SkinImageId::kNextButton2:
      return config.nextButton2Image;
    case SkinImageId::kPreviousButton:
      return config.previousButtonImage;
    case SkinImageId::kStartButton:
      return config.startButtonImage;
    case SkinImageId::kWarning:
      return config.warningImage;
    case SkinImageId::kSelectedRadio:
      return config.selectedRadioButtonImage;
    case SkinImageId::kUnselectedRadio:
      return config.unselectedRadioButtonImage;
    case SkinImageId::kMinusBox:
      return config.minusBoxImage;
    case SkinImageId::kPlusBox:
      return config.plusBoxImage;
    case SkinImageId::kLocationIcon:
      return config.locationIconImage;
    case SkinImageId::kUncheckedCheckBox:
      return config.uncheckedCheckBoxImage;
    case SkinImageId::kCheckedCheckBox:
      return config.checkedCheckBoxImage;
    case SkinImageId::kBuyNowButton:
      return config.buyNowButtonImage;
    case SkinImageId::kCleanInfectionsButton:
      return config.cleanInfectionsButtonImage;
    case SkinImageId::kInfoBox:
    case SkinImageId::kCount:
      break;
  }
  return config.infoBoxImageName;
}

// The preset holds because Measured fills only sides that are 0: a main picture of 1024 x 768
// still leaves 800 x 575 here.
SkinImageSizes::SkinImageSizes() {
  // The window's size, whatever the picture's own: a larger picture is cut.
  own_[static_cast<std::size_t>(SkinImageId::kMain)] = {800, 575};
}

SkinSize* SkinImageSizes::Record(SkinImageId id) {
  // Casting const away is sound because this overload runs only on a non-const object; it keeps
  // the choice of record in one place.
  return const_cast<SkinSize*>(static_cast<const SkinImageSizes*>(this)->Record(id));
}

const SkinSize* SkinImageSizes::Record(SkinImageId id) const {
  switch (id) {
    case SkinImageId::kIndicatorEmpty:
    case SkinImageId::kIndicatorFull:
      return &indicator_;
    case SkinImageId::kSelectedRadio:
      return &radio_;
    // Null stops Measured from writing, so the unselected picture can never set the shared radio
    // size. Of therefore has to answer for this id before it asks Record.
    case SkinImageId::kUnselectedRadio:
      return nullptr;
    case SkinImageId::kUncheckedCheckBox:
    case SkinImageId::kCheckedCheckBox:
      return &checkBox_;
    default: {
      const auto index = static_cast<std::size_t>(id);
      // kCount (22) equals the array's size and yields null, which Of turns into 0 x 0 and
      // Measured ignores.
      return index < own_.size() ? &own_[index] : nullptr;
    }
  }
}

SkinSize SkinImageSizes::Of(SkinImageId id) const {
  // The unselected option button is drawn from the selected one's size.
  if (id == SkinImageId::kUnselectedRadio) return radio_;
  const SkinSize* record = Record(id);
  return record != nullptr ? *record : SkinSize{};
}

void SkinImageSizes::Measured(SkinImageId id, std::int32_t width, std::int32_t height) {
  SkinSize* record = Record(id);
  if (record == nullptr) return;
  // The sides are tested separately, and a measured 0 leaves a side open for a later call. If the
  // empty indicator measures 10 x 12 and the full one then 14 x 12, both are drawn as 10 x 12.
  if (record->width == 0) record->width = width;
  if (record->height == 0) record->height = height;
}

}  // namespace velmora
