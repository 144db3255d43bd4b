// The window's keyboard rules, free of Windows: the order in which Tab walks the controls of
// a page, what each key does, and where the results list's keys scroll it to. The window
// code (ui/keyboard_focus_win32.cpp) applies them to the real controls; the mouse goes its
// own way and is not touched by any of this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ui/pages.h"

namespace velmora {

// The controls that take the keyboard, in the order Tab walks them (top to bottom, left to
// right, as they stand on their pages); a page's walk skips what it does not show.
// kCustomListViewClient stands for the list's blocks in view: each block's name link, then
// its plus/minus box. An exit option is reached through its label.
inline constexpr std::array<UiControl, 16> kFocusOrder = {
    UiControl::kHelpStatic,
    UiControl::kSaveLogStatic,
    UiControl::kCustomListViewClient,
    UiControl::kStartButton,
    UiControl::kCleanInfectionsButton,
    UiControl::kBuyNowButton,
    UiControl::kNextButton1,
    UiControl::kLicenseAgreementCheckBox,
    UiControl::kLicenseAgreementLink,
    UiControl::kRadio1Static,
    UiControl::kRadio2Static,
    UiControl::kRadio3Static,
    UiControl::kRadio4Static,
    UiControl::kPreviousButton,
    UiControl::kNextButton2,
    UiControl::kLinkStatic,
};

// The next stop of a walk over `count` stops from `current` (none: the walk begins at the
// first, or backwards at the last), wrapping at either end; none when there is no stop.
std::optional<std::size_t> NextFocusStop(std::size_t count, std::optional<std::size_t> current,
                                         bool backwards);

// What a key press does.
enum class KeyAction : std::uint8_t {
  kNone,
  kFocusNext,
  kFocusPrevious,
  kActivate,        // Enter, Space: what a click on the focused control does
  kBack,            // Escape on the exit page: what the Back button does
  kOptionPrevious,  // Up, Left on an exit option: the option above, chosen
  kOptionNext,
  kListLineUp,
  kListLineDown,
  kListPageUp,
  kListPageDown,
  kListTop,
  kListBottom,
  kListLeft,
  kListRight,
};

// Virtual-key codes, as the keyboard messages carry them.
namespace keys {
inline constexpr std::uint32_t kTab = 0x09;
inline constexpr std::uint32_t kReturn = 0x0D;
inline constexpr std::uint32_t kEscape = 0x1B;
inline constexpr std::uint32_t kSpace = 0x20;
inline constexpr std::uint32_t kPageUp = 0x21;
inline constexpr std::uint32_t kPageDown = 0x22;
inline constexpr std::uint32_t kEnd = 0x23;
inline constexpr std::uint32_t kHome = 0x24;
inline constexpr std::uint32_t kLeft = 0x25;
inline constexpr std::uint32_t kUp = 0x26;
inline constexpr std::uint32_t kRight = 0x27;
inline constexpr std::uint32_t kDown = 0x28;
}  // namespace keys

struct KeyContext {
  Page page = Page::kNone;
  bool listShown = false;      // the results list is on screen (start, scan, results)
  bool optionFocused = false;  // the focus is on an exit option
};

KeyAction KeyActionFor(std::uint32_t virtualKey, bool shift, const KeyContext& context);

// Where a list key puts the list's first visible line, in a list of lastLineIndex + 1 lines
// of which visibleLines show: a line or a whole page up or down, the top, the last page.
// Nothing moves when everything fits.
std::uint32_t KeyScrollLine(KeyAction action, std::uint32_t scrollLine, std::uint32_t lastLineIndex,
                            std::uint32_t visibleLines);

}  // namespace velmora
