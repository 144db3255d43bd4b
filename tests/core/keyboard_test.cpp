// The window's keyboard rules: the Tab walk wraps both ways, each key's action on each page,
// and where the list keys put the view.
#include "ui/keyboard.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The arguments are the number of stops, the current stop and whether the walk goes backwards.
// Without a current stop the walk starts at 0 going forwards and at count - 1 going backwards; a
// page without stops gives no stop at all.
TEST(Keyboard, TabWalksAroundThePage) {
  EXPECT_EQ(NextFocusStop(0, std::nullopt, false), std::nullopt);
  EXPECT_EQ(NextFocusStop(4, std::nullopt, false), 0u);
  EXPECT_EQ(NextFocusStop(4, std::nullopt, true), 3u);
  EXPECT_EQ(NextFocusStop(4, 1, false), 2u);
  EXPECT_EQ(NextFocusStop(4, 3, false), 0u);
  EXPECT_EQ(NextFocusStop(4, 0, true), 3u);
  EXPECT_EQ(NextFocusStop(4, 2, true), 1u);
  // A stop that is gone (the page changed): the walk begins again.
  EXPECT_EQ(NextFocusStop(2, 5, false), 0u);
  EXPECT_EQ(NextFocusStop(1, 0, false), 0u);
}

TEST(Keyboard, EveryStopOnceInTheOrder) {
  for (std::size_t i = 0; i < kFocusOrder.size(); ++i) {
    // Starting after i compares each pair once and keeps a stop from being compared with itself.
    for (std::size_t j = i + 1; j < kFocusOrder.size(); ++j)
      EXPECT_NE(kFocusOrder[i], kFocusOrder[j]);
  }
}

TEST(Keyboard, KeysByPage) {
  using A = KeyAction;
  // Up and Down move the list in the contexts whose second member is true, and step through the
  // options where the third is true. The exit context has neither, so Down does nothing there.
  const KeyContext start = {Page::kStart, true, false};
  const KeyContext results = {Page::kResults, true, false};
  const KeyContext exit = {Page::kExit, false, false};
  const KeyContext option = {Page::kExit, false, true};
  struct Case {
    std::uint32_t key;
    bool shift;
    KeyContext context;
    A action;
  };
  const Case cases[] = {
      {keys::kTab, false, start, A::kFocusNext},
      {keys::kTab, true, results, A::kFocusPrevious},
      {keys::kReturn, false, exit, A::kActivate},
      {keys::kSpace, false, start, A::kActivate},
      {keys::kEscape, false, exit, A::kBack},
      {keys::kEscape, false, option, A::kBack},
      {keys::kEscape, false, results, A::kNone},
      {keys::kEscape, false, start, A::kNone},
      {keys::kUp, false, results, A::kListLineUp},
      {keys::kDown, false, start, A::kListLineDown},
      {keys::kPageUp, false, results, A::kListPageUp},
      {keys::kPageDown, false, results, A::kListPageDown},
      {keys::kHome, false, results, A::kListTop},
      {keys::kEnd, false, results, A::kListBottom},
      {keys::kLeft, false, results, A::kListLeft},
      {keys::kRight, false, results, A::kListRight},
      {keys::kDown, false, exit, A::kNone},
      {keys::kUp, false, option, A::kOptionPrevious},
      {keys::kLeft, false, option, A::kOptionPrevious},
      {keys::kDown, false, option, A::kOptionNext},
      {keys::kRight, false, option, A::kOptionNext},
      {keys::kHome, false, option, A::kNone},
      {0x41, false, results, A::kNone},  // a letter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyActionFor(c.key, c.shift, c.context), c.action)
        << "key " << c.key << " on page " << static_cast<int>(c.context.page);
  }
}

TEST(Keyboard, ListKeysScrollByLineAndPage) {
  using A = KeyAction;
  // 32 lines, 9 in view: the last first line is 23.
  struct Case {
    A action;
    std::uint32_t from;
    std::uint32_t to;
  };
  // A start beyond the end is first brought back to 23, so a line up from 40 gives 22, not 39. A
  // page down from 20 would reach 29 and stops at 23; a page up from 4 stops at 0 instead of going
  // below it.
  const Case cases[] = {
      {A::kListLineDown, 0, 1}, {A::kListLineDown, 23, 23}, {A::kListLineUp, 0, 0},
      {A::kListLineUp, 5, 4},   {A::kListPageDown, 0, 9},   {A::kListPageDown, 20, 23},
      {A::kListPageUp, 20, 11}, {A::kListPageUp, 4, 0},     {A::kListTop, 17, 0},
      {A::kListBottom, 0, 23},  {A::kListLineUp, 40, 22},
  };
  for (const Case& c : cases) {
    // 31 is the index of the last line, not the number of lines, so the greatest first line is 31
    // - 9 + 1 = 23.
    EXPECT_EQ(KeyScrollLine(c.action, c.from, 31, 9), c.to)
        << static_cast<int>(c.action) << " from " << c.from;
  }
  // Everything fits: nothing moves.
  EXPECT_EQ(KeyScrollLine(A::kListBottom, 0, 5, 9), 0u);
  EXPECT_EQ(KeyScrollLine(A::kListPageDown, 0, 5, 9), 0u);
  EXPECT_EQ(KeyScrollLine(A::kListLineDown, 0, 0, 9), 0u);
}

}  // namespace
}  // namespace velmora
