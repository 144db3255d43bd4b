// The pages of the one window and the rules that move between them, free of Windows: which
// controls each page shows, which summary and warning texts the results page chooses, when
// the licence box and the Start button act, and what each exit option does. The window code
// (ui/pages_win32.cpp) applies these to the real controls.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/string_table.h"

namespace velmora {

// Every skinned control, in the order the start page creates its own and the later pages
// theirs. Each one is a window class of its own, named as ControlClassName gives.
enum class UiControl : std::size_t {
  kIndicatorBar,
  kCloseButton,
  kMinimizeButton,
  kHelpButton,
  kHelpStatic,
  kScannedFileNameStatic,
  kCustomListView,
  kCustomListViewClient,
  kLinkStatic,
  kBottomLeftStatic,
  kTopLeftPanelStatic,
  kTopMiddlePanelStatic,
  kTopRightPanelStatic,
  kScanningStatic,
  kStartButton,
  kLicenseAgreementCheckBox,
  kLicenseAgreementLink,
  // The results page.
  kNextButton1,
  kCleanInfectionsButton,
  kBuyNowButton,
  kInfoWindow,
  kSaveLogStatic,
  kRedWarningPanel,
  // The exit page.
  kPreviousButton,
  kRadio1,
  kRadio2,
  kRadio3,
  kRadio4,
  kRadio1Static,
  kRadio2Static,
  kRadio3Static,
  kRadio4Static,
  kRadio1DetailsStatic,
  kRadio2DetailsStatic,
  kRadio3DetailsStatic,
  kRadio4DetailsStatic,
  kNextButton2,
  kCount
};

inline constexpr std::size_t kUiControlCount = static_cast<std::size_t>(UiControl::kCount);
using ControlSet = std::bitset<kUiControlCount>;

std::u16string_view ControlClassName(UiControl control);

// CurrentPage: 0 before the window exists, 1 start and scanning, 2 results, 3 exit.
enum class Page : std::int32_t { kNone = 0, kStart = 1, kResults = 2, kExit = 3 };

// What the results page depends on.
struct ResultCounts {
  std::uint32_t detectionCount = 0;   // malware names
  std::uint32_t objectsDetected = 0;  // their locations
  bool cleaningDone = false;
};

// The controls on screen on each page, the always-visible ones included.
ControlSet StartPageControls();
ControlSet ScanPageControls();
ControlSet ResultsPageControls(const ResultCounts& counts);
ControlSet ExitPageControls();
// The controls the exit page creates the first time, in their creation order.
extern const std::array<UiControl, 14> kExitPageCreationOrder;

// The info panel's text: the two infected texts carry the objects count (%d).
struct SummaryChoice {
  Text text;
  bool withCount;
};
SummaryChoice ChooseSummaryText(const ResultCounts& counts);

// The warning panel's text: Attention1 for one object, Attention2 (with the count) for more,
// nothing for none.
std::optional<Text> ChooseWarningText(std::uint32_t objectsDetected);

// The licence box and the Start button. The tick starts set; the box toggles it only while
// the start page is waiting (its window is hidden afterwards, but a message may still
// arrive), and Start acts only once, and only while the box is ticked.
struct StartRules {
  bool licenceTicked = true;
  bool scanStarted = false;

  // A release on the licence box: true when the tick changed (the Start button is then shown
  // exactly when the box is ticked).
  bool ToggleLicence();
  // Whether a release on Start would start the scan now.
  bool CanStart() const { return !scanStarted && licenceTicked; }
  // A release on Start: true when the scan starts now.
  bool Start();
};

// What NextButton2 runs for an exit choice, step by step. A choice outside 1 to 4 (a
// configuration that names no option) just closes.
enum class ExitStep : std::uint8_t {
  kOpenOrder2,  // the order page of option 1
  kOpenOrder3,  // the order page of option 2
  kWait2000Ms,
  kOpenFullProductDownload,
  kScheduleRescan,
  kClose,
};
struct ExitSteps {
  std::array<ExitStep, 4> steps{};
  std::size_t count = 0;
};
ExitSteps ExitActionSteps(std::int32_t exitChoice);

}  // namespace velmora
