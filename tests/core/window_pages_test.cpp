// The window's pure rules: where it goes, which controls each page shows, which texts the
// results page chooses, when the licence box and Start act, what each exit option does, and
// the waiting band's creep.
#include <gtest/gtest.h>

#include <thread>

#include "detection/scan_state.h"
#include "shell/skin_image_sizes.h"
#include "shell/window_placement.h"
#include "ui/links.h"
#include "ui/pages.h"

namespace velmora {
namespace {

TEST(MainWindowPlacement, CentresWithHalvesRoundedDown) {
  struct Case {
    std::int32_t width, height;
    WindowOrigin origin;
  };
  const Case cases[] = {
      {1024, 768, {112, 96}},   {640, 480, {-80, -48}},
      {800, 575, {0, 0}},       {801, 576, {0, 0}},  // half a pixel to spare: rounded down
      {799, 574, {-1, -1}},  // half a pixel short: rounded down, not toward zero
      {1920, 1080, {560, 252}}, {0, 0, {-400, -288}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredWindowOrigin(c.width, c.height), c.origin) << c.width << "x" << c.height;
  }
}

TEST(MainWindowPlacement, DragEndKeepsTheCloseAndMinimiseGlyphsOnTheWorkArea) {
  // The shipped skin's minimise and close boxes, together; a work area of 1024 x 728 below a
  // 40-pixel band at the top of the screen.
  const PlacementRect glyphs = {735, 1, 793, 17};
  const PlacementRect work = {0, 40, 1024, 768};
  struct Case {
    WindowOrigin dropped, kept;
  } cases[] = {
      {{112, 96}, {112, 96}},      // on the work area: stays
      {{112, 39}, {112, 39}},      // the glyphs' top row is just on it
      {{112, 38}, {112, 39}},      // one pixel above
      {{112, -500}, {112, 39}},    // header far above the screen
      {{500, 96}, {231, 96}},      // the close glyph past the right edge
      {{-735, 96}, {-735, 96}},    // most of the window off to the left, the glyphs still on
      {{-800, 900}, {-735, 751}},  // off to the lower left
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeepOnWorkArea(c.dropped, glyphs, work), c.kept) << c.dropped.x << "," << c.dropped.y;
  }
  // A work area smaller than the glyphs: their top left corner stays on it.
  EXPECT_EQ(KeepOnWorkArea({0, 0}, glyphs, {0, 0, 20, 10}), (WindowOrigin{-735, -1}));
}

std::vector<UiControl> Members(const ControlSet& set) {
  std::vector<UiControl> members;
  for (std::size_t index = 0; index < kUiControlCount; ++index)
    if (set.test(index)) members.push_back(static_cast<UiControl>(index));
  return members;
}

TEST(PageControls, EachPageShowsItsControls) {
  using C = UiControl;
  const std::vector<UiControl> always = {C::kCloseButton, C::kMinimizeButton, C::kHelpButton,
                                         C::kHelpStatic,  C::kLinkStatic,     C::kBottomLeftStatic};
  const auto with = [&always](std::vector<UiControl> more) {
    more.insert(more.end(), always.begin(), always.end());
    ControlSet set;
    for (UiControl control : more) set.set(static_cast<std::size_t>(control));
    return Members(set);
  };
  const std::vector<UiControl> counters = {C::kTopLeftPanelStatic,  C::kTopMiddlePanelStatic,
                                           C::kTopRightPanelStatic, C::kScannedFileNameStatic,
                                           C::kCustomListView,      C::kCustomListViewClient};
  auto plus = [&counters](std::vector<UiControl> more) {
    more.insert(more.end(), counters.begin(), counters.end());
    return more;
  };
  struct Case {
    const char* page;
    ControlSet set;
    std::vector<UiControl> expected;
  };
  const Case cases[] = {
      {"start", StartPageControls(),
       with(plus({C::kStartButton, C::kLicenseAgreementCheckBox, C::kLicenseAgreementLink}))},
      {"scan", ScanPageControls(), with(plus({C::kScanningStatic, C::kIndicatorBar}))},
      {"results, clean", ResultsPageControls({0, 0, false}),
       with(plus({C::kScanningStatic, C::kInfoWindow, C::kSaveLogStatic, C::kNextButton1,
                  C::kBuyNowButton}))},
      {"results, detections", ResultsPageControls({2, 5, false}),
       with(plus({C::kScanningStatic, C::kInfoWindow, C::kSaveLogStatic, C::kNextButton1,
                  C::kCleanInfectionsButton, C::kRedWarningPanel}))},
      {"results, cleaned", ResultsPageControls({2, 5, true}),
       with(plus({C::kScanningStatic, C::kInfoWindow, C::kSaveLogStatic, C::kNextButton1,
                  C::kBuyNowButton, C::kRedWarningPanel}))},
      {"exit", ExitPageControls(),
       with({C::kPreviousButton, C::kRadio1, C::kRadio2, C::kRadio3, C::kRadio4, C::kRadio1Static,
             C::kRadio2Static, C::kRadio3Static, C::kRadio4Static, C::kRadio1DetailsStatic,
             C::kRadio2DetailsStatic, C::kRadio3DetailsStatic, C::kRadio4DetailsStatic,
             C::kNextButton2})},
  };
  for (const Case& c : cases) EXPECT_EQ(Members(c.set), c.expected) << c.page;
}

TEST(PageControls, ClassNamesAreTheControlRoles) {
  EXPECT_EQ(ControlClassName(UiControl::kIndicatorBar), u"IndicatorBar");
  EXPECT_EQ(ControlClassName(UiControl::kCustomListViewClient), u"CustomListViewClient");
  EXPECT_EQ(ControlClassName(UiControl::kRadio4DetailsStatic), u"Radio4DetailsStatic");
  EXPECT_EQ(ControlClassName(UiControl::kNextButton2), u"NextButton2");
  EXPECT_EQ(ControlClassName(UiControl::kCount), u"");
}

TEST(ResultsTexts, SummaryAndWarningFollowTheCounts) {
  struct Case {
    ResultCounts counts;
    Text summary;
    bool withCount;
    std::optional<Text> warning;
  };
  const Case cases[] = {
      {{0, 0, false}, Text::kScannerInfoClean, false, std::nullopt},
      {{0, 0, true}, Text::kScannerInfoClean, false, std::nullopt},
      {{1, 1, false}, Text::kScannerInfoInfected, true, Text::kScannerAttention1},
      {{1, 7, false}, Text::kScannerInfoInfected, true, Text::kScannerAttention2},
      {{3, 7, true}, Text::kScannerInfoInfectedNoCleaning, true, Text::kScannerAttention2},
  };
  for (const Case& c : cases) {
    const SummaryChoice choice = ChooseSummaryText(c.counts);
    EXPECT_EQ(choice.text, c.summary) << c.counts.detectionCount << " " << c.counts.cleaningDone;
    EXPECT_EQ(choice.withCount, c.withCount);
    EXPECT_EQ(ChooseWarningText(c.counts.objectsDetected), c.warning);
  }
}

TEST(StartRulesTest, LicenceBoxGatesStartAndStartActsOnce) {
  StartRules rules;
  EXPECT_TRUE(rules.licenceTicked);
  EXPECT_TRUE(rules.ToggleLicence());
  EXPECT_FALSE(rules.licenceTicked);
  EXPECT_FALSE(rules.Start()) << "unticked: no scan";
  EXPECT_TRUE(rules.ToggleLicence());
  EXPECT_TRUE(rules.Start());
  EXPECT_FALSE(rules.Start()) << "one scan per run";
  // The box is hidden during the scan; a late message must not bring Start back.
  EXPECT_FALSE(rules.ToggleLicence());
  EXPECT_TRUE(rules.licenceTicked);
}

TEST(ExitActions, EachOptionRunsItsSteps) {
  using S = ExitStep;
  struct Case {
    std::int32_t choice;
    std::vector<ExitStep> steps;
  };
  const Case cases[] = {
      {1, {S::kOpenOrder2, S::kClose}},
      {2, {S::kOpenOrder3, S::kWait2000Ms, S::kOpenFullProductDownload, S::kClose}},
      {3, {S::kScheduleRescan, S::kClose}},
      {4, {S::kClose}},
      {0, {S::kClose}},
      {9, {S::kClose}},
  };
  for (const Case& c : cases) {
    const ExitSteps steps = ExitActionSteps(c.choice);
    EXPECT_EQ(std::vector<ExitStep>(steps.steps.begin(), steps.steps.begin() + steps.count),
              c.steps)
        << c.choice;
  }
}

TEST(RedirectLinks, LanguageReferAndOrderSuffix) {
  const std::u16string_view address = u"http://go.example";
  EXPECT_EQ(PageLink(address, u"help", 0x0407, u"quintaro"),
            u"http://go.example/?p=zephine&v=1.0&t=help&l=de-de&refer=quintaro");
  EXPECT_EQ(OrderLink(address, u"order", 0x0407, 0, u"quintaro"),
            u"http://go.example/?p=zephine&v=1.0&l=de-de&t=order_clean&refer=quintaro");
  EXPECT_EQ(OrderLink(address, u"order3", 0x0409, 2, u""),
            u"http://go.example/?p=zephine&v=1.0&l=en-us&t=order3_infected");
  EXPECT_EQ(PageLink(address, u"home", 0x0409, u""),
            u"http://go.example/?p=zephine&v=1.0&t=home&l=en-us");
  struct Case {
    std::uint16_t language;
    std::u16string_view link;
  };
  for (const Case& c : {Case{0x0C0C, u"fr-fr"}, Case{0x0807, u"de-de"}, Case{0x0816, u"en-us"},
                        Case{0x0419, u"en-us"}})
    EXPECT_EQ(LinkLanguage(c.language), c.link) << c.language;
}

TEST(SkinImageSizesTest, SharedAndPresetSizes) {
  SkinImageSizes sizes;
  // The main image keeps its preset size whatever the picture measures.
  sizes.Measured(SkinImageId::kMain, 1024, 700);
  EXPECT_EQ(sizes.Of(SkinImageId::kMain).width, 800);
  EXPECT_EQ(sizes.Of(SkinImageId::kMain).height, 575);
  // The first indicator picture gives the shared size; a wider full picture changes nothing.
  sizes.Measured(SkinImageId::kIndicatorEmpty, 720, 20);
  sizes.Measured(SkinImageId::kIndicatorFull, 900, 30);
  EXPECT_EQ(sizes.Of(SkinImageId::kIndicatorFull).width, 720);
  EXPECT_EQ(sizes.Of(SkinImageId::kIndicatorFull).height, 20);
  // A failed empty picture leaves the size to the full one.
  SkinImageSizes failed;
  failed.Measured(SkinImageId::kIndicatorFull, 700, 18);
  EXPECT_EQ(failed.Of(SkinImageId::kIndicatorEmpty).width, 700);
  // The unselected option is drawn with the selected one's size.
  sizes.Measured(SkinImageId::kSelectedRadio, 12, 12);
  sizes.Measured(SkinImageId::kUnselectedRadio, 16, 14);
  EXPECT_EQ(sizes.Of(SkinImageId::kUnselectedRadio).width, 12);
  EXPECT_EQ(sizes.Of(SkinImageId::kUnselectedRadio).height, 12);
  // Everything else measures itself; an image never measured stays 0.
  sizes.Measured(SkinImageId::kHelpButton, 17, 17);
  EXPECT_EQ(sizes.Of(SkinImageId::kHelpButton).width, 17);
  EXPECT_EQ(sizes.Of(SkinImageId::kWarning).width, 0);
}

TEST(ProgressCreep, RaisesBelow99AndNeverOverwrites100) {
  ScanState state;
  state.scanProgress = 90;
  int ticks = 0;
  while (CreepScanProgress(state)) ++ticks;
  EXPECT_EQ(ticks, 9);
  EXPECT_EQ(state.scanProgress.load(), 99u);
  state.scanProgress = 100;
  EXPECT_FALSE(CreepScanProgress(state));
  EXPECT_EQ(state.scanProgress.load(), 100u);

  // The scan's 100 arriving while ticks run: the value ends at 100, whatever the order.
  for (int round = 0; round < 200; ++round) {
    ScanState racing;
    racing.scanProgress = 97;
    std::thread timer([&racing] {
      for (int tick = 0; tick < 4; ++tick) CreepScanProgress(racing);
    });
    racing.scanProgress = 100;
    timer.join();
    ASSERT_EQ(racing.scanProgress.load(), 100u) << round;
  }
}

}  // namespace
}  // namespace velmora
