// The results list's arithmetic: lines per block, visibility, scrolling, the wheel and the
// divider.
#include <gtest/gtest.h>

#include <vector>

#include "ui/results_list_layout.h"

namespace velmora {
namespace {

TEST(ResultsListLayout, BlockLinesAndRanges) {
  EXPECT_EQ(BlockLines(false, 1), 2u);
  EXPECT_EQ(BlockLines(false, 300), 2u);
  // Expanded: the name line and one per location; the first location shares the box's line.
  EXPECT_EQ(BlockLines(true, 3), 4u);
  EXPECT_EQ(BlockLines(true, 1), 2u);
  EXPECT_EQ(LastLineIndex(0), 0u);
  EXPECT_EQ(LastLineIndex(1), 0u);
  EXPECT_EQ(LastLineIndex(2 + 4), 5u);
  EXPECT_EQ(LastLineIndex(0x1'0000'0005ull), 0xFFFF'FFFFu);

  // The shipped list is 720 by 180: a client of 718 by 159 holds nine whole lines.
  const ListGeometry geometry{720, 180};
  EXPECT_EQ(geometry.ClientWidth(), 718);
  EXPECT_EQ(geometry.ClientHeight(), 159);
  EXPECT_EQ(geometry.InitialDivider(), 359);
  EXPECT_EQ(geometry.InitialDivider(), (720 - 2) / 2);
  EXPECT_EQ(VisibleLines(159), 9u);
  EXPECT_EQ(VisibleLines(15), 0u);
  EXPECT_EQ(VisibleLines(-3), 0u);
  EXPECT_EQ(LineTop(7, 3), 64);
  EXPECT_EQ(LineTop(0, 3), -48);
}

TEST(ResultsListLayout, OnlyBlocksThatShowArePainted) {
  struct Case {
    std::uint64_t first;
    std::uint32_t lines, scrollLine, visible;
    bool shown;
  };
  const Case cases[] = {
      {0, 2, 0, 10, true},
      {10, 2, 0, 10, true},  // the partly shown line below the last whole one
      {11, 2, 0, 10, false},
      {0, 2, 2, 10, true},  // the extra gradient line of a block scrolled away still shows
      {0, 2, 3, 10, false},
      {100, 2, 95, 10, true},
      {0, 1000, 500, 10, true},  // a long expanded block around the visible lines
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlockVisible(c.first, c.lines, c.scrollLine, c.visible), c.shown)
        << c.first << " " << c.scrollLine;
}

TEST(ResultsListLayout, DividerZoneAndDrop) {
  EXPECT_FALSE(InDividerZone(348, 350));
  EXPECT_TRUE(InDividerZone(349, 350));
  EXPECT_TRUE(InDividerZone(352, 350));
  EXPECT_FALSE(InDividerZone(353, 350));
  EXPECT_EQ(DividerAfterDrop(703, 703), 643);
  EXPECT_EQ(DividerAfterDrop(5000, 703), 643);
  EXPECT_EQ(DividerAfterDrop(702, 703), 702);
  EXPECT_EQ(DividerAfterDrop(0, 703), 80);
  EXPECT_EQ(DividerAfterDrop(-30, 703), 80);
  EXPECT_EQ(DividerAfterDrop(1, 703), 1);
}

// A name link ends 4 pixels before the divider mark, whatever the name's width; a short name
// keeps its own width and the 4 pixels after it.
TEST(ResultsListLayout, NameLinkStopsBeforeTheDivider) {
  EXPECT_EQ(NameLinkWidth(100, 359), 104);
  EXPECT_EQ(NameLinkWidth(346, 359), 350);
  EXPECT_EQ(NameLinkWidth(347, 359), 350);
  EXPECT_EQ(NameLinkWidth(620, 359), 350);
  EXPECT_EQ(kNameLinkLeft + NameLinkWidth(620, 359), 359 - 1 - 4);
  EXPECT_EQ(NameLinkWidth(620, 80), 71);
  EXPECT_EQ(NameLinkWidth(620, 5), 0);
  EXPECT_EQ(NameLinkWidth(0, 359), 4);
}

TEST(ResultsListLayout, ScrollBarRequests) {
  using R = ScrollRequest;
  struct Case {
    ScrollState before;
    R request;
    std::uint32_t last, page, step, track, bar;
    ScrollState after;
  };
  const Case cases[] = {
      {{0, false}, R::kLineBack, 30, 10, 1, 0, 0, {0, false}},
      {{5, true}, R::kPageBack, 30, 10, 1, 0, 0, {4, false}},  // a page moves one line
      {{20, false}, R::kLineForward, 30, 10, 1, 0, 0, {21, false}},
      {{21, false}, R::kPageForward, 30, 10, 1, 0, 0, {21, false}},
      {{0, false}, R::kLineForward, 5, 10, 1, 0, 0, {0, false}},  // everything fits
      {{9, false}, R::kStart, 30, 10, 1, 0, 0, {0, false}},
      {{0, false}, R::kEnd, 30, 10, 1, 0, 0, {20, false}},
      {{0, false}, R::kEnd, 5, 10, 1, 0, 0, {0, false}},
      {{0, false}, R::kThumbTrack, 30, 10, 1, 12, 0, {12, true}},
      {{12, true}, R::kEndScroll, 30, 10, 1, 13, 3, {13, true}},
      {{12, true}, R::kThumbPosition, 30, 10, 1, 13, 14, {14, false}},
      {{12, false}, R::kEndScroll, 30, 10, 1, 13, 14, {14, false}},
      // Pixels, four at a time; never below 0.
      {{2, false}, R::kLineBack, 900, 700, 4, 0, 0, {0, false}},
      {{200, false}, R::kLineForward, 900, 700, 4, 0, 0, {204, false}},
      {{201, false}, R::kLineForward, 900, 700, 4, 0, 0, {201, false}},
      {{0, false}, R::kEnd, 900, 700, 4, 0, 0, {200, false}},
  };
  for (const Case& c : cases) {
    const ScrollState after = Scroll(c.before, c.request, c.last, c.page, c.step, c.track, c.bar);
    EXPECT_EQ(after.position, c.after.position) << static_cast<int>(c.request);
    EXPECT_EQ(after.thumbTracking, c.after.thumbTracking) << static_cast<int>(c.request);
  }
}

TEST(ResultsListLayout, Wheel) {
  int remainder = 0;
  // Half a notch, then another half: one line up on the second message.
  EXPECT_EQ(WheelScroll(60, remainder, 5, 29, 10), std::nullopt);
  EXPECT_EQ(remainder, 60);
  EXPECT_EQ(WheelScroll(60, remainder, 5, 29, 10), std::optional<std::uint32_t>(4));
  EXPECT_EQ(remainder, 0);
  // Two notches towards the user: two lines down, up to lines - visible.
  EXPECT_EQ(WheelScroll(-240, remainder, 5, 29, 10), std::optional<std::uint32_t>(7));
  EXPECT_EQ(WheelScroll(-240, remainder, 19, 29, 10), std::optional<std::uint32_t>(20));
  EXPECT_EQ(WheelScroll(-120, remainder, 20, 29, 10), std::nullopt);
  EXPECT_EQ(WheelScroll(360, remainder, 1, 29, 10), std::optional<std::uint32_t>(0));
  // Everything fits: the notch is used up and nothing moves.
  EXPECT_EQ(WheelScroll(-120, remainder, 0, 9, 10), std::nullopt);
  EXPECT_EQ(remainder, 0);
  // -60 then +60 cancel out without a move.
  EXPECT_EQ(WheelScroll(-60, remainder, 3, 29, 10), std::nullopt);
  EXPECT_EQ(WheelScroll(60, remainder, 3, 29, 10), std::nullopt);
  EXPECT_EQ(remainder, 0);
}

TEST(ResultsListLayout, RiskColumnText) {
  const RiskColumnTexts texts = {u"1 malware trace", u"%d malware traces", u"1 active file",
                                 u"%d active files", u"high risk",         u"medium risk",
                                 u"low risk"};
  using S = DetectionSource;
  using R = RiskLevel;
  EXPECT_EQ(RiskColumnText(texts, S::kTraceDatabase, 3, R::kMedium),
            u"3 malware traces - medium risk");
  EXPECT_EQ(RiskColumnText(texts, S::kLookupService, 1, R::kHigh), u"1 active file - high risk");
  EXPECT_EQ(RiskColumnText(texts, S::kTraceDatabase, 1, R::kLow), u"1 malware trace - low risk");
  EXPECT_EQ(RiskColumnText(texts, S::kLookupService, 12000, R::kLow),
            u"12000 active files - low risk");
  EXPECT_EQ(RiskColumnText(texts, S::kLookupService, 2, static_cast<R>(0)), u"2 active files - ");
}

}  // namespace
}  // namespace velmora
