/*
 * Turns key presses into actions and works out where a focus walk or a list scroll ends. The
 * functions keep no state: the caller passes in the current position and applies the result.
 * KeyActionFor picks the action, and then NextFocusStop or KeyScrollLine gives the new position
 * for a Tab or a vertical list key.
 */
#include "ui/keyboard.h"

#include <algorithm>

namespace velmora {

std::optional<std::size_t> NextFocusStop(std::size_t count, std::optional<std::size_t> current,
                                         bool backwards) {
  if (count == 0) return std::nullopt;
  // A current stop beyond the end counts as none, so a list that has shrunk restarts the walk.
  if (!current || *current >= count) return backwards ? count - 1 : 0;
  if (backwards) return *current == 0 ? count - 1 : *current - 1;
  return *current + 1 == count ? 0 : *current + 1;
}

KeyAction KeyActionFor(std::uint32_t virtualKey, bool shift, const KeyContext& context) {
  switch (virtualKey) {
    case keys::kTab:
      return shift ? KeyAction::kFocusPrevious : KeyAction::kFocusNext;
    case keys::kReturn:
    case keys::kSpace:
      return KeyAction::kActivate;
    case keys::kEscape:
      return context.page == Page::kExit ? KeyAction::kBack : KeyAction::kNone;
    default:
      break;
  }
  // Tested before the list, so an option takes the arrows even while the list shows; Page Up and
  // the other keys still fall through to the list.
  if (context.optionFocused) {
    if (virtualKey == keys::kUp || virtualKey == keys::kLeft) return KeyAction::kOptionPrevious;
    if (virtualKey == keys::kDown || virtualKey == keys::kRight) return KeyAction::kOptionNext;
  }
  if (!context.listShown) return KeyAction::kNone;
  switch (virtualKey) {
    case keys::kUp:
      return KeyAction::kListLineUp;
    case keys::kDown:
      return KeyAction::kListLineDown;
    case keys::kPageUp:
      return KeyAction::kListPageUp;
    case keys::kPageDown:
      return KeyAction::kListPageDown;
    case keys::kHome:
      return KeyAction::kListTop;
    case keys::kEnd:
      return KeyAction::kListBottom;
    case keys::kLeft:
      return KeyAction::kListLeft;
    case keys::kRight:
      return KeyAction::kListRight;
    default:
      return KeyAction::kNone;
  }
}

std::uint32_t KeyScrollLine(KeyAction action, std::uint32_t scrollLine, std::uint32_t lastLineIndex,
                            std::uint32_t visibleLines) {
  // Widened before adding, or the largest index would wrap to 0 lines.
  const std::uint64_t lines = static_cast<std::uint64_t>(lastLineIndex) + 1;
  // The highest first line that still fills the view: 10 lines with 4 visible give 6, and a list
  // that fits gives 0.
  const std::uint32_t lastFirst =
      lines > visibleLines ? static_cast<std::uint32_t>(lines - visibleLines) : 0;
  // With no visible line a page still moves by one.
  const std::uint32_t page = std::max<std::uint32_t>(visibleLines, 1);
  // A position left over from a longer list is pulled back first, so a step up moves at once.
  const std::uint32_t from = std::min(scrollLine, lastFirst);
  switch (action) {
    case KeyAction::kListLineUp:
      return from == 0 ? 0 : from - 1;
    case KeyAction::kListLineDown:
      return std::min(lastFirst, from + 1);
    case KeyAction::kListPageUp:
      return from > page ? from - page : 0;
    case KeyAction::kListPageDown:
      return static_cast<std::uint32_t>(
          std::min<std::uint64_t>(lastFirst, static_cast<std::uint64_t>(from) + page));
    case KeyAction::kListTop:
      return 0;
    case KeyAction::kListBottom:
      return lastFirst;
    default:
      return scrollLine;
  }
}

}  // namespace velmora
