/*
 * Decides, without touching a window, which controls a page holds, which text it shows and what
 * its exit choice runs. The page functions join a shared base set with their own controls, and the
 * window code takes the base away again to learn what a page change must hide or show. Texts and
 * exit steps follow from the arguments alone. The one state is in StartRules, which its owner
 * keeps: a successful Start ends ticking and starting for good.
 */
#include "ui/pages.h"

namespace velmora {

namespace {

// Indexed by the UiControl value, so the names must stand in the enumeration's order. The array's
// size is fixed, so a name left out would still compile, shift those after it and leave an empty
// one at the end.
constexpr std::array<std::u16string_view, kUiControlCount> kClassNames = {
    u"IndicatorBar",
    u"CloseButton",
    u"MinimizeButton",
    u"HelpButton",
    u"HelpStatic",
    u"ScannedFileNameStatic",
    u"CustomListView",
    u"CustomListViewClient",
    u"LinkStatic",
    u"BottomLeftStatic",
    u"TopLeftPanelStatic",
    u"TopMiddlePanelStatic",
    u"TopRightPanelStatic",
    u"ScanningStatic",
    u"StartButton",
    u"LicenseAgreementCheckBox",
    u"LicenseAgreementLink",
    u"NextButton1",
    u"CleanInfectionsButton",
    u"BuyNowButton",
    u"InfoWindow",
    u"SaveLogStatic",
    u"RedWarningPanel",
    u"PreviousButton",
    u"Radio1",
    u"Radio2",
    u"Radio3",
    u"Radio4",
    u"Radio1Static",
    u"Radio2Static",
    u"Radio3Static",
    u"Radio4Static",
    u"Radio1DetailsStatic",
    u"Radio2DetailsStatic",
    u"Radio3DetailsStatic",
    u"Radio4DetailsStatic",
    u"NextButton2",
};

ControlSet Of(std::initializer_list<UiControl> controls) {
  ControlSet set;
  for (UiControl control : controls) set.set(static_cast<std::size_t>(control));
  return set;
}

// From start to end, whatever the page.
ControlSet AlwaysVisible() {
  return Of({UiControl::kCloseButton, UiControl::kMinimizeButton, UiControl::kHelpButton,
             UiControl::kHelpStatic, UiControl::kLinkStatic, UiControl::kBottomLeftStatic});
}

// The start, scan and results pages share these; the exit page does not, so going there hides
// them.
ControlSet CountersAndList() {
  return Of({UiControl::kTopLeftPanelStatic, UiControl::kTopMiddlePanelStatic,
             UiControl::kTopRightPanelStatic, UiControl::kScannedFileNameStatic,
             UiControl::kCustomListView, UiControl::kCustomListViewClient});
}

}  // namespace

// ExitPageControls is built from this list. A control created on the exit page but missing here
// would be left out of every later hide and show of that page.
const std::array<UiControl, 14> kExitPageCreationOrder = {
    UiControl::kPreviousButton,
    UiControl::kRadio1,
    UiControl::kRadio2,
    UiControl::kRadio3,
    UiControl::kRadio4,
    UiControl::kRadio1Static,
    UiControl::kRadio2Static,
    UiControl::kRadio3Static,
    UiControl::kRadio4Static,
    UiControl::kRadio1DetailsStatic,
    UiControl::kRadio2DetailsStatic,
    UiControl::kRadio3DetailsStatic,
    UiControl::kRadio4DetailsStatic,
    UiControl::kNextButton2,
};

// kCount, or a value past it, gives an empty name instead of a read beyond the table.
std::u16string_view ControlClassName(UiControl control) {
  const auto index = static_cast<std::size_t>(control);
  return index < kClassNames.size() ? kClassNames[index] : std::u16string_view();
}

ControlSet StartPageControls() {
  return AlwaysVisible() | CountersAndList() |
         Of({UiControl::kStartButton, UiControl::kLicenseAgreementCheckBox,
             UiControl::kLicenseAgreementLink});
}

ControlSet ScanPageControls() {
  return AlwaysVisible() | CountersAndList() |
         Of({UiControl::kScanningStatic, UiControl::kIndicatorBar});
}

ControlSet ResultsPageControls(const ResultCounts& counts) {
  ControlSet set = AlwaysVisible() | CountersAndList() |
                   Of({UiControl::kScanningStatic, UiControl::kInfoWindow,
                       UiControl::kSaveLogStatic, UiControl::kNextButton1});
  // One action button is chosen, never both. With 3 detections and no finished cleaning it is the
  // cleaning button; once cleaningDone is set it is the order button, while the warning stays as
  // long as detections are counted.
  const bool detected = counts.detectionCount > 0;
  set.set(static_cast<std::size_t>(detected && !counts.cleaningDone
                                       ? UiControl::kCleanInfectionsButton
                                       : UiControl::kBuyNowButton));
  if (detected) set.set(static_cast<std::size_t>(UiControl::kRedWarningPanel));
  return set;
}

ControlSet ExitPageControls() {
  ControlSet set = AlwaysVisible();
  for (UiControl control : kExitPageCreationOrder) set.set(static_cast<std::size_t>(control));
  return set;
}

SummaryChoice ChooseSummaryText(const ResultCounts& counts) {
  if (counts.detectionCount == 0) return {Text::kScannerInfoClean, false};
  return {counts.cleaningDone ? Text::kScannerInfoInfectedNoCleaning : Text::kScannerInfoInfected,
          true};
}

std::optional<Text> ChooseWarningText(std::uint32_t objectsDetected) {
  if (objectsDetected == 0) return std::nullopt;
  return objectsDetected == 1 ? Text::kScannerAttention1 : Text::kScannerAttention2;
}

bool StartRules::ToggleLicence() {
  if (scanStarted) return false;
  licenceTicked = !licenceTicked;
  return true;
}

bool StartRules::Start() {
  if (!CanStart()) return false;
  scanStarted = true;
  return true;
}

// Only the first count entries mean anything. The unused ones are zero, which reads as
// kOpenOrder2, so a caller must stop at count. Choice 4 shares the default branch.
ExitSteps ExitActionSteps(std::int32_t exitChoice) {
  switch (exitChoice) {
    case 1:
      return {{ExitStep::kOpenOrder2, ExitStep::kClose}, 2};
    case 2:
      return {{ExitStep::kOpenOrder3, ExitStep::kWait2000Ms, ExitStep::kOpenFullProductDownload,
               ExitStep::kClose},
              4};
    case 3:
      return {{ExitStep::kScheduleRescan, ExitStep::kClose}, 2};
    default:
      return {{ExitStep::kClose}, 1};
  }
}

}  // namespace velmora
