// Page changes hide some controls and show or create others; nothing is destroyed. All of it
// runs on the interface thread, from mouse handlers and the indicator's paint.
#include "ui/pages_win32.h"

#include <process.h>

#include <optional>
#include <string>
#include <utility>

#include "base/format_text.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "clean/cleaning_run_win32.h"
#include "scan/scan_driver_win32.h"
#include "shell/main_window_win32.h"
#include "shell/single_instance_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/skin_images_win32.h"
#include "shell/string_tables_win32.h"
#include "shell/taskbar_progress_win32.h"
#include "shell/window_scan_host_win32.h"
#include "ui/hot_area_win32.h"
#include "ui/image_button_win32.h"
#include "ui/image_panel_win32.h"
#include "ui/image_toggle_win32.h"
#include "ui/indicator_bar_win32.h"
#include "ui/open_link_win32.h"
#include "ui/results_list_win32.h"
#include "ui/save_log_win32.h"
#include "ui/scanning_text_win32.h"
#include "ui/schedule_rescan_win32.h"
#include "ui/text_label_win32.h"

namespace velmora {

namespace {

// What the cleaning runs of this program run have done so far.
struct Cleaning {
  // True only around RunCleaning; it is cleared before the result is looked at, so a stopped run
  // can be tried again.
  bool running = false;
  bool runCompleted = false;    // at least one run went through every location
  bool done = false;            // nothing is left that a run could still remove
  std::uint32_t gone = 0;       // removed or scheduled, over all runs
  std::uint32_t remaining = 0;  // still listed after the last run
};

// Every handler and page function below works on the one instance of this. It has no lock, which
// holds only as long as a single thread uses it.
struct Navigation {
  Page currentPage = Page::kNone;
  std::int32_t exitChoice = 1;
  // Set after the first build of the exit page; later visits show the same windows again.
  bool exitPageBuilt = false;
  StartRules start;
  Cleaning cleaning;
  // Held from Start until the results page shows: no other copy scans or cleans meanwhile.
  std::optional<SessionMarker> scanMarker;
};

Navigation navigation;

const SkinConfig& Config() { return SharedSkinConfig(); }
const std::u16string& TextOf(Text text) { return SharedStringTable()[text]; }

// Only the object count is replaced; the detection count comes from the list as it stands. Say a
// first run has Gone() 7, left 3 and nothing protected: the count shown is 3. If a second run has
// Gone() 2, left 0 and one protected, cleaning is done and the count shown is 7 + 2 = 9.
ResultCounts CurrentCounts() {
  const DetectionCounters counters = SharedDetectionList().Counters();
  const Cleaning& cleaning = navigation.cleaning;
  // The summary counts what a run removed once it is done, and what is still there after a
  // run that left something.
  const std::uint32_t shown = cleaning.done           ? cleaning.gone
                              : cleaning.runCompleted ? cleaning.remaining
                                                      : counters.objectsDetected;
  return {counters.detectionCount, shown, cleaning.done};
}

// A string-table text with one number: the buffer is the text's length plus 16.
std::u16string WithNumber(Text text, std::uint32_t number) {
  // A 32-bit number has at most ten digits, so the 16 extra characters hold it. The final resize
  // cuts the filler off at the length FormatText returns.
  const std::u16string& format = TextOf(text);
  std::u16string out(format.size() + 16, u'\0');
  out.resize(FormatText(out.data(), out.size(), format, {number}));
  return out;
}

// SendMessageW comes back only when the window has handled WM_CLOSE, so a caller's remaining code
// runs after the close. That is why kClose stands last in each list of exit steps.
void CloseProgram() { SendMessageW(MainWindowHandle(), WM_CLOSE, 0, 0); }

// The marker of a scan or cleaning for this copy, or nothing (and the user told why) while
// another copy scans or cleans.
std::optional<SessionMarker> TakeBusyMarker() {
  // The caller owns the marker and decides how long it is held: StartScan moves it into the
  // navigation state, CleanInfections keeps it in a local for the length of the run. An empty
  // result means the caller must give up.
  std::optional<SessionMarker> marker = SessionMarker::Take(kBusyMarker);
  if (!marker) {
    MessageBoxW(MainWindowHandle(), ToWide(TextOf(Text::kScannerBusyElsewhere)).c_str(),
                ToWide(TextOf(Text::kScannerWindowTitle)).c_str(), MB_OK | MB_ICONINFORMATION);
  }
  return marker;
}

// The scan repaints the controls that show its state once the window exists.
class ControlScanView final : public ScanView {
 public:
  // Turns the scan's own control names into the window's. The last case is the one where they
  // differ: the results list client is kCustomListViewClient, the inner part of the list and not
  // kCustomListView.
  void Invalidate(ScanControl control) override {
    switch (control) {
      case ScanControl::kIndicatorBar:
        return InvalidateControl(UiControl::kIndicatorBar);
      case ScanControl::kScannedFileNameStatic:
        return InvalidateControl(UiControl::kScannedFileNameStatic);
      case ScanControl::kTopLeftPanelStatic:
        return InvalidateControl(UiControl::kTopLeftPanelStatic);
      case ScanControl::kTopMiddlePanelStatic:
        return InvalidateControl(UiControl::kTopMiddlePanelStatic);
      case ScanControl::kTopRightPanelStatic:
        return InvalidateControl(UiControl::kTopRightPanelStatic);
      case ScanControl::kResultsListClient:
        return InvalidateControl(UiControl::kCustomListViewClient);
    }
  }
};

// --- Actions -------------------------------------------------------------------------------

void StartScan() {
  // Asked before the marker is taken, so that a late click, or one with the box cleared, brings up
  // no message about another copy. Start itself comes after the marker because it cannot be
  // undone: when another copy is busy, scanStarted stays false and the button can be pressed again
  // later.
  if (!navigation.start.CanStart()) return;
  std::optional<SessionMarker> marker = TakeBusyMarker();
  if (!marker || !navigation.start.Start()) return;
  navigation.scanMarker = std::move(marker);
  ShowControl(UiControl::kLicenseAgreementCheckBox, false);
  ShowControl(UiControl::kLicenseAgreementLink, false);
  ShowControl(UiControl::kStartButton, false);
  ShowControl(UiControl::kIndicatorBar, true);
  ShowControl(UiControl::kScanningStatic, true);
  // Static because the scan thread outlives this function and reaches the view through the shared
  // state. The pointer is set before the thread begins.
  static ControlScanView view;
  SharedScanState().view = &view;
  // The taskbar button shows the scan's progress from its start (Windows 7 only).
  SetTaskbarProgressState(MainWindowHandle(), TBPF_NORMAL);
  SetTaskbarProgressValue(MainWindowHandle(), SharedScanState().scanProgress);
  // The thread is never waited for: its handle is closed at once.
  UniqueKernelObject thread(reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, ScanThread, &WindowScanHost(), 0, nullptr)));
}

void ToggleLicence() {
  // After the scan has started this returns early, which keeps a late click on the box from
  // bringing the Start button back during the scan.
  if (!navigation.start.ToggleLicence()) return;
  ShowControl(UiControl::kStartButton, navigation.start.licenceTicked);
  InvalidateControl(UiControl::kLicenseAgreementCheckBox);
}

// Declared ahead because the button tables need the handlers, while the page functions behind
// those handlers need the tables.
void ShowExitPage();
void BackToResults();
void RunExitAction();

// The page is checked first in this handler and the next two, so a click that arrives after the
// page has changed does nothing. A second click on Next, for instance, finds kExit already set.
void GoToExitPage() {
  if (navigation.currentPage == Page::kResults) ShowExitPage();
}
void GoBackToResults() {
  if (navigation.currentPage == Page::kExit) BackToResults();
}
void RunExitActionFromPage() {
  if (navigation.currentPage == Page::kExit) RunExitAction();
}

// The choice is a template argument because the control tables call their handlers without
// arguments. All four radios are repainted, since the one that loses the mark must change as well
// as the one that gains it.
template <std::int32_t kChoice>
void ChooseExit() {
  navigation.exitChoice = kChoice;
  for (UiControl radio :
       {UiControl::kRadio1, UiControl::kRadio2, UiControl::kRadio3, UiControl::kRadio4})
    InvalidateControl(radio);
}

// No radio keeps a state of its own; the picture is worked out from exitChoice when asked for.
// With exitChoice 2 only RadioImage<2> gives the selected picture, and a value outside 1 to 4
// leaves all four unselected.
template <std::int32_t kChoice>
SkinImageId RadioImage() {
  return navigation.exitChoice == kChoice ? SkinImageId::kSelectedRadio
                                          : SkinImageId::kUnselectedRadio;
}

// --- Control tables ------------------------------------------------------------------------

const HotArea kCloseButton = {UiControl::kCloseButton, CloseProgram};
const HotArea kMinimizeButton = {UiControl::kMinimizeButton,
                                 [] { ShowWindow(MainWindowHandle(), SW_MINIMIZE); }};

const ImageToggle kHelpButton = {
    UiControl::kHelpButton, [] { return SkinImageId::kHelpButton; }, false,
    Cursor::kHand,          [] { OpenPageLink(u"help"); },           nullptr};
// The picture follows licenceTicked, so ToggleLicence has only to flip the tick and invalidate the
// control.
const ImageToggle kLicenceBox = {UiControl::kLicenseAgreementCheckBox,
                                 [] {
                                   return navigation.start.licenceTicked
                                              ? SkinImageId::kCheckedCheckBox
                                              : SkinImageId::kUncheckedCheckBox;
                                 },
                                 true,
                                 Cursor::kArrow,
                                 ToggleLicence,
                                 nullptr};
// The number in each row is the exit choice ExitActionSteps takes, and it must agree within the
// row and with kRadioLabels. Row n also takes its place from config.radio[n], so row 0 is choice
// 1.
const ImageToggle kRadios[4] = {
    {UiControl::kRadio1, RadioImage<1>, true, Cursor::kArrow, nullptr, ChooseExit<1>},
    {UiControl::kRadio2, RadioImage<2>, true, Cursor::kArrow, nullptr, ChooseExit<2>},
    {UiControl::kRadio3, RadioImage<3>, true, Cursor::kArrow, nullptr, ChooseExit<3>},
    {UiControl::kRadio4, RadioImage<4>, true, Cursor::kArrow, nullptr, ChooseExit<4>},
};

const TextLabel kHelpStatic = {UiControl::kHelpStatic,
                               SkinFontId::kHelp,
                               [] { return TextOf(Text::kScannerHelp); },
                               true,
                               0,
                               Cursor::kHand,
                               [] { OpenPageLink(u"help"); },
                               nullptr};
const TextLabel kLinkStatic = {UiControl::kLinkStatic,
                               SkinFontId::kWebsiteUrl,
                               [] { return TextOf(Text::kScannerWebsiteUrl); },
                               false,
                               DT_SINGLELINE | DT_VCENTER | DT_RIGHT,
                               Cursor::kHand,
                               [] { OpenPageLink(u"home"); },
                               nullptr};
const TextLabel kBottomLeftStatic = {
    UiControl::kBottomLeftStatic,
    SkinFontId::kCopyright,
    [] {
      const std::u16string& format = TextOf(Text::kScannerCopyrightText);
      const std::u16string& date = Config().lastUpdateText;
      // With one placeholder for the date, the finished text cannot be longer than the format and
      // the date together. The resize below then trims it to the length written.
      std::u16string out(format.size() + date.size() + 1, u'\0');
      out.resize(FormatText(out.data(), out.size(), format, {std::u16string_view(date)}));
      return out;
    },
    true,
    0,
    Cursor::kArrow,
    nullptr,
    nullptr};
const TextLabel kLicenceLink = {UiControl::kLicenseAgreementLink,
                                SkinFontId::kLicenseAgreementLink,
                                [] { return TextOf(Text::kScannerLicenseAgreement); },
                                false,
                                DT_SINGLELINE | DT_VCENTER | DT_LEFT,
                                Cursor::kHand,
                                [] { OpenPageLink(u"license"); },
                                nullptr};
const TextLabel kSaveLogStatic = {UiControl::kSaveLogStatic,
                                  SkinFontId::kSaveLog,
                                  [] { return TextOf(Text::kScannerSaveLog); },
                                  false,
                                  DT_SINGLELINE | DT_VCENTER | DT_RIGHT,
                                  Cursor::kHand,
                                  SaveScanLog,
                                  nullptr};

// The label runs the same ChooseExit as its radio, so a click on either selects the option. The
// text is a template argument so that the lambda can use it without a capture.
template <Text kText, UiControl kControl, std::int32_t kChoice>
constexpr TextLabel RadioLabel() {
  return {kControl, SkinFontId::kRadio, [] { return TextOf(kText); }, true, 0, Cursor::kArrow,
          nullptr,  ChooseExit<kChoice>};
}
// Unlike RadioLabel this passes no ChooseExit, so the detail text does not change the choice.
template <Text kText, UiControl kControl>
constexpr TextLabel RadioDetails() {
  return {kControl,
          SkinFontId::kRadioDetails,
          [] { return TextOf(kText); },
          false,
          0,
          Cursor::kArrow,
          nullptr,
          nullptr};
}
const TextLabel kRadioLabels[4] = {
    RadioLabel<Text::kExitBuy, UiControl::kRadio1Static, 1>(),
    RadioLabel<Text::kExitContinue, UiControl::kRadio2Static, 2>(),
    RadioLabel<Text::kExitRescan, UiControl::kRadio3Static, 3>(),
    RadioLabel<Text::kExitExit, UiControl::kRadio4Static, 4>(),
};
const TextLabel kRadioDetails[4] = {
    RadioDetails<Text::kExitBuyDetails, UiControl::kRadio1DetailsStatic>(),
    RadioDetails<Text::kExitContinueDetails, UiControl::kRadio2DetailsStatic>(),
    RadioDetails<Text::kExitRescanDetails, UiControl::kRadio3DetailsStatic>(),
    RadioDetails<Text::kExitExitDetails, UiControl::kRadio4DetailsStatic>(),
};

const ScanningText kScanningStatic = {UiControl::kScanningStatic, SkinFontId::kScanning,
                                      [] { return TextOf(Text::kScannerScanning); }, nullptr, true};
// The width is passed by address and is the configured one, not the window's, so the text is still
// fitted to the full width after ShowResultsPage narrows the control.
const ScanningText kScannedFileName = {UiControl::kScannedFileNameStatic,
                                       SkinFontId::kScannedFileName,
                                       [] { return SharedScanState().currentItemText.Get(); },
                                       &Config().scannedFileNameStatic.width, false};

// The panel and button tables are set up with the program's globals and hold addresses inside the
// shared configuration, not copies. They need SharedSkinConfig to return the same object
// throughout. The number is read each time the text is asked for, so a repaint is enough to bring
// the panel up to date.
const ImagePanel kTopLeftPanel = {
    UiControl::kTopLeftPanelStatic,
    SkinImageId::kProcessesScanned,
    &Config().processesScannedText,
    true,
    false,
    [] { return SkinFontId::kStats; },
    [] { return WithNumber(Text::kScannerProcessesScanned, SharedScanState().filesScanned); }};
const ImagePanel kTopMiddlePanel = {
    UiControl::kTopMiddlePanelStatic,
    SkinImageId::kMalwareTracesScanned,
    &Config().malwareTracesScannedText,
    true,
    false,
    [] { return SkinFontId::kStats; },
    [] { return WithNumber(Text::kScannerTracesScanned, SharedScanState().tracesScanned); }};
const ImagePanel kTopRightPanel = {
    UiControl::kTopRightPanelStatic,
    SkinImageId::kObjectsDetected,
    &Config().objectsDetectedText,
    true,
    false,
    [] {
      // The font changes with the first object found. Font and text both read the list's live
      // counters, not CurrentCounts, so after a cleaning this panel follows what the list reports
      // while the info window may give the number removed.
      return SharedDetectionList().Counters().objectsDetected > 0 ? SkinFontId::kObjectsDetected
                                                                  : SkinFontId::kStats;
    },
    [] {
      return WithNumber(Text::kScannerObjectsDetected,
                        SharedDetectionList().Counters().objectsDetected);
    }};
const ImagePanel kWarningPanel = {
    UiControl::kRedWarningPanel,
    SkinImageId::kWarning,
    &Config().warningText,
    false,
    false,
    [] { return SkinFontId::kWarning; },
    [] {
      // One reading of the counter serves both the choice and the number, so they agree. None
      // gives an empty text, 1 gives the first text unformatted, and 5 gives the second text with
      // 5 filled in.
      const std::uint32_t objects = SharedDetectionList().Counters().objectsDetected;
      const std::optional<Text> text = ChooseWarningText(objects);
      if (!text) return std::u16string();
      return *text == Text::kScannerAttention1 ? TextOf(*text) : WithNumber(*text, objects);
    }};
const ImagePanel kInfoWindow = {UiControl::kInfoWindow,
                                SkinImageId::kInfoBox,
                                &Config().infoBoxText,
                                false,
                                true,
                                [] { return SkinFontId::kInfo; },
                                [] {
                                  // The choice and the number come from the same counts. With 4
                                  // detections and 9 objects before any cleaning, the infected
                                  // text shows 9; with no detections the clean text is used as it
                                  // stands, without formatting.
                                  const ResultCounts counts = CurrentCounts();
                                  const SummaryChoice choice = ChooseSummaryText(counts);
                                  return choice.withCount
                                             ? WithNumber(choice.text, counts.objectsDetected)
                                             : TextOf(choice.text);
                                }};

const ImageButton kStartButton = {UiControl::kStartButton,   SkinImageId::kStartButton,
                                  Text::kScannerStart,       SkinFontId::kButton,
                                  &Config().startButtonText, StartScan};
const ImageButton kNextButton1 = {UiControl::kNextButton1,   SkinImageId::kNextButton1,
                                  Text::kScannerNext,        SkinFontId::kButton,
                                  &Config().nextButton1Text, GoToExitPage};
const ImageButton kNextButton2 = {UiControl::kNextButton2,   SkinImageId::kNextButton2,
                                  Text::kExitNext,           SkinFontId::kButton,
                                  &Config().nextButton2Text, RunExitActionFromPage};
const ImageButton kPreviousButton = {UiControl::kPreviousButton,   SkinImageId::kPreviousButton,
                                     Text::kScannerPrevious,       SkinFontId::kButton,
                                     &Config().previousButtonText, GoBackToResults};
const ImageButton kBuyNowButton = {UiControl::kBuyNowButton,   SkinImageId::kBuyNowButton,
                                   Text::kScannerBuyNow,       SkinFontId::kBuyNowButton,
                                   &Config().buyNowButtonText, [] { OpenOrderLink(u"order"); }};
void CleanInfections();

const ImageButton kCleanInfectionsButton = {
    UiControl::kCleanInfectionsButton,   SkinImageId::kCleanInfectionsButton,
    Text::kScannerCleanInfections,       SkinFontId::kCleanInfectionsButton,
    &Config().cleanInfectionsButtonText, CleanInfections};

// The modal progress dialog keeps the interface thread in its own loop during a run, so a
// second click can only come from a message already queued: the flag turns it away.
void CleanInfections() {
  Cleaning& cleaning = navigation.cleaning;
  // The page check turns away a click that arrives after the exit page has opened, and done turns
  // away one that arrives after the button has gone.
  if (navigation.currentPage != Page::kResults || cleaning.running || cleaning.done) return;
  // Taken before running is set: if another copy is busy, the return leaves the state untouched
  // and the button works on the next click.
  std::optional<SessionMarker> marker = TakeBusyMarker();
  if (!marker) return;
  cleaning.running = true;
  HWND main = MainWindowHandle();
  SetTaskbarProgressState(main, TBPF_INDETERMINATE);
  const CleaningRunTexts texts = {
      {TextOf(Text::kSystemRestoreTitle), TextOf(Text::kSystemRestoreQuestion),
       TextOf(Text::kSystemRestoreDisabledTitle), TextOf(Text::kSystemRestoreDisabled),
       TextOf(Text::kSystemRestoreErrorTitle), TextOf(Text::kSystemRestoreError),
       TextOf(Text::kSystemRestorePointName)},
      TextOf(Text::kSystemRestoreInProgress),
      TextOf(Text::kScannerWindowTitle)};
  const CleaningRunResult result =
      RunCleaning(GetModuleHandleW(nullptr), main, texts, SharedDetectionList());
  SetTaskbarProgressState(main, TBPF_NOPROGRESS);
  // The flag and the marker are both given up before the check for a stopped run, so either
  // outcome leaves this copy able to clean again and lets other copies work while the messages
  // below are open.
  cleaning.running = false;
  marker.reset();
  // Stopped by the restore-point step: nothing changed, and the button stays.
  if (result.stopped) return;

  const CleaningSummary& summary = result.summary;
  // What the log saved later says of the quarantine.
  std::vector<std::u16string> notes = result.quarantineNotes;
  // An empty quarantineRun leaves the folder out of the log notes here and out of the message
  // further down.
  if (!result.quarantineRun.empty()) {
    notes.push_back(QuarantineSavedText(ToUtf16(result.quarantineFolder), result.quarantineRun));
  }
  SetCleaningLogNotes(std::move(notes));
  // The detection list is updated first and returns which detections went; the visible list then
  // drops the same ones. Doing one without the other would leave the two in disagreement.
  const std::vector<std::uint32_t> removed = SharedDetectionList().ApplyCleaning(summary.results);
  ResultsListRemoveDetections(removed);
  cleaning.runCompleted = true;
  cleaning.gone += summary.Gone();
  cleaning.remaining = summary.left + summary.protectedCount;
  // Protected locations stay listed for good; a location that resisted may go next time.
  cleaning.done = summary.left == 0;
  // Both panels work out their text from the counts when painted, so they are invalidated only
  // after the list and the totals above have been updated.
  InvalidateControl(UiControl::kInfoWindow);
  InvalidateControl(UiControl::kRedWarningPanel);
  // The message only when something went; the button goes whenever no run could do more.
  if (summary.Gone() > 0) {
    // The number is this run's, not the total. After runs that removed 7 and then 2, the message
    // says 2 while the info window, once cleaning is done, says 9.
    std::u16string message = WithNumber(Text::kCleaningDialogCleanedAll, summary.Gone());
    // Where the removed objects went, and that they can come back.
    if (!result.quarantineRun.empty()) {
      message = QuarantineSavedText(ToUtf16(result.quarantineFolder), result.quarantineRun) +
                u"\r\n\r\n" + message;
    }
    if (MessageBoxW(main, ToWide(message).c_str(),
                    ToWide(TextOf(Text::kCleaningDialogCleanedAllTitle)).c_str(),
                    MB_YESNO | MB_ICONQUESTION) == IDYES) {
      OpenOrderLink(u"order5");
    }
  }
  // ShowResultsPage made no order button when there were detections, so it is created here. That
  // happens once, because done refuses any later run.
  if (cleaning.done) {
    ShowControl(UiControl::kCleanInfectionsButton, false);
    CreateImageButton(kBuyNowButton, Config().buyNowButton);
  }
}

// --- Pages ---------------------------------------------------------------------------------

// The controls a page change leaves alone.
ControlSet AlwaysVisibleControls() { return StartPageControls() & ExitPageControls(); }

// The bit's index is the control's enumeration value. Controls outside the set keep the state they
// have, so a caller must name everything that changes.
void ShowControls(const ControlSet& controls, bool shown) {
  for (std::size_t index = 0; index < kUiControlCount; ++index) {
    if (controls.test(index)) ShowControl(static_cast<UiControl>(index), shown);
  }
}

void ShowExitPage() {
  // Set first, so that a further click on Next is refused by GoToExitPage while the controls are
  // being changed.
  navigation.currentPage = Page::kExit;
  const ControlSet always = AlwaysVisibleControls();
  // Both action buttons go, whichever exist.
  ControlSet results = ResultsPageControls(CurrentCounts()) & ~always;
  results.set(static_cast<std::size_t>(UiControl::kBuyNowButton));
  results.set(static_cast<std::size_t>(UiControl::kCleanInfectionsButton));
  ShowControls(results, false);
  // From the second visit on, the windows exist and are only shown. The radio picked earlier is
  // still selected, because exitChoice is not reset on leaving the page.
  if (navigation.exitPageBuilt) {
    ShowControls(ExitPageControls() & ~always, true);
    return;
  }
  const SkinConfig& config = Config();
  // Follows kExitPageCreationOrder by hand: the Previous button, all radios, all labels, all
  // details, then Next. A control added here must be added to that list too, or BackToResults will
  // not hide it.
  CreateImageButton(kPreviousButton, config.previousButton);
  for (std::size_t n = 0; n < 4; ++n)
    CreateImageToggle(kRadios[n], BoxAt(config.radio[n], config.radioButton));
  for (std::size_t n = 0; n < 4; ++n) CreateTextLabel(kRadioLabels[n], config.radioLabelBox[n]);
  for (std::size_t n = 0; n < 4; ++n) CreateTextLabel(kRadioDetails[n], config.radioInfoBox[n]);
  CreateImageButton(kNextButton2, config.nextButton2);
  navigation.exitPageBuilt = true;
}

void BackToResults() {
  navigation.currentPage = Page::kResults;
  const ControlSet always = AlwaysVisibleControls();
  // Nothing is created on the way back. The exit page can be reached only from the results page,
  // whose own controls ShowResultsPage has made, with the order button added by CleanInfections
  // when a run finished the work.
  ShowControls(ExitPageControls() & ~always, false);
  // The action button the results page offers now (after a cleaning run, the product page).
  ShowControls(ResultsPageControls(CurrentCounts()) & ~always, true);
}

void RunExitAction() {
  // Choice 2, for example, gives four steps: the order page, the pause, the download page and the
  // close. The loop stops at count because the entries after it are filler.
  const ExitSteps steps = ExitActionSteps(navigation.exitChoice);
  for (std::size_t index = 0; index < steps.count; ++index) {
    switch (steps.steps[index]) {
      case ExitStep::kOpenOrder2:
        OpenOrderLink(u"order2");
        break;
      case ExitStep::kOpenOrder3:
        OpenOrderLink(u"order3");
        break;
      case ExitStep::kWait2000Ms:
        // This holds up the interface thread, so the window neither repaints nor answers clicks
        // for two seconds between opening the two pages.
        Sleep(2000);
        break;
      case ExitStep::kOpenFullProductDownload:
        OpenPageLink(u"download_lorvex");
        break;
      case ExitStep::kScheduleRescan:
        ScheduleRescan();
        break;
      case ExitStep::kClose:
        CloseProgram();
        break;
    }
  }
}

}  // namespace

// Also gives up a scan marker still held and puts the exit choice back to 1, so
// TakeConfiguredExitChoice has to be called after this, not before. It destroys no windows; it
// only forgets that the exit page was built.
void ResetNavigation() { navigation = Navigation{}; }

// Taken without a range check. A value outside 1 to 4 shows no radio as selected, and unless the
// user picks one, Next just closes the program.
void TakeConfiguredExitChoice() { navigation.exitChoice = Config().defaultExit; }

Page CurrentPage() { return navigation.currentPage; }
std::int32_t ExitChoice() { return navigation.exitChoice; }

void CreateStartPageControls() {
  const SkinConfig& config = Config();
  // The indicator bar and the scanning text are created here with the rest although they belong to
  // the scan; StartScan shows them when it hides the Start button and the licence controls.
  CreateIndicatorBar();
  CreateHotArea(kCloseButton, config.closeButton);
  CreateHotArea(kMinimizeButton, config.minimizeButton);
  CreateImageToggle(kHelpButton, BoxAt(config.helpButton, SkinImageSize(SkinImageId::kHelpButton)));
  CreateTextLabel(kHelpStatic, config.helpBox);
  CreateScanningText(kScannedFileName, config.scannedFileNameStatic);
  CreateResultsList();
  CreateTextLabel(kLinkStatic, config.websiteUrlBox);
  CreateTextLabel(kBottomLeftStatic, config.copyrightBox);
  CreateImagePanel(kTopLeftPanel, config.processesScanned);
  CreateImagePanel(kTopMiddlePanel, config.malwareTracesScanned);
  CreateImagePanel(kTopRightPanel, config.objectsDetected);
  CreateScanningText(kScanningStatic, config.scanningStatic, false);
  CreateImageButton(kStartButton, config.startButton);
  CreateImageToggle(kLicenceBox, BoxAt(config.licenseAgreementCheckBox, config.checkBox));
  CreateTextLabel(kLicenceLink, config.licenseAgreementLink);
  // Set last, because ShowResultsPage acts only from kStart: a paint of the indicator during
  // creation cannot open the results page over a half-built start page.
  navigation.currentPage = Page::kStart;
}

void ShowResultsPage() {
  // The indicator may paint 100 more than once; the page opens once.
  if (navigation.currentPage != Page::kStart) return;
  HWND main = MainWindowHandle();
  SetTaskbarProgressState(main, TBPF_NOPROGRESS);
  // Set before any control is created, so that another paint of the full indicator in the meantime
  // returns at the check above and builds nothing twice.
  navigation.currentPage = Page::kResults;
  // Other copies may scan while the user reads the results; CleanInfections takes a marker of its
  // own for each run.
  navigation.scanMarker.reset();
  // Replaces the last scanned name with the finished text. The control reads this text when it
  // paints, so it is invalidated afterwards.
  SharedScanState().currentItemText.Set(TextOf(Text::kScannerFinished));
  InvalidateControl(UiControl::kScannedFileNameStatic);
  ShowControl(UiControl::kIndicatorBar, false);
  const SkinConfig& config = Config();
  const ResultCounts counts = CurrentCounts();
  CreateImageButton(kNextButton1, config.nextButton1);
  // Only the action button that applies now is created, by the same rule as in
  // ResultsPageControls. The two must stay in step, since BackToResults shows what that function
  // names.
  if (counts.detectionCount > 0) {
    CreateImageButton(kCleanInfectionsButton, config.cleanInfectionsButton);
  } else {
    CreateImageButton(kBuyNowButton, config.buyNowButton);
  }
  CreateImagePanel(kInfoWindow, config.infoBox);
  // Narrower, so that the Save-log link fits beside it; the text keeps its configured width.
  const SkinBox& name = config.scannedFileNameStatic;
  // With a configured width of 400 and a link 90 wide, the control becomes 310 wide. Position and
  // height stay as configured, and TRUE asks for a repaint.
  MoveWindow(ControlWindow(UiControl::kScannedFileNameStatic), name.x, name.y,
             name.width - config.saveLogButton.width, name.height, TRUE);
  CreateTextLabel(kSaveLogStatic, config.saveLogButton);
  // Created under the same condition that puts kRedWarningPanel in the results set, so without
  // detections there is no warning window and no page change asks for one.
  if (counts.detectionCount > 0) CreateImagePanel(kWarningPanel, config.warningImageBox);
}

}  // namespace velmora
