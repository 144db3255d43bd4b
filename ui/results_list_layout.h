// The arithmetic of the results list: how many lines each block takes, where a line is drawn,
// the scroll ranges and steps, the wheel and the divider's limits. The window code only asks
// these functions; nothing here draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "detection/detection_list.h"

namespace velmora {

inline constexpr int kListLineHeight = 16;
inline constexpr int kListHeaderHeight = 20;  // the client starts below the header line
inline constexpr int kListHorizontalStep = 4;
inline constexpr int kWheelDelta = 120;

// The frame's size and what follows from it.
struct ListGeometry {
  int listWidth = 0;
  int listHeight = 0;
  int ClientWidth() const { return listWidth - 2; }
  int ClientHeight() const { return listHeight - 21; }
  int InitialDivider() const { return (listWidth - 2) / 2; }
};

// A collapsed block is its name line and the summary line; an expanded one is the name line
// and one line per location.
std::uint32_t BlockLines(bool expanded, std::size_t locationCount);

// The index of the last line of a list of `lines` lines; 0 for an empty list.
std::uint32_t LastLineIndex(std::uint64_t lines);

// Whole lines that fit into a client of that height.
std::uint32_t VisibleLines(int clientHeight);

// The y of a line's top in client coordinates (negative above the visible area).
std::int64_t LineTop(std::uint64_t line, std::uint32_t scrollLine);

// Whether a block of `lines` lines starting at `firstLine` shows any pixel, the extra
// gradient line below it included, in a client of `visibleLines` lines (a partly visible
// line at the bottom counts too).
bool BlockVisible(std::uint64_t firstLine, std::uint32_t lines, std::uint32_t scrollLine,
                  std::uint32_t visibleLines);

// The column divider.
// The zone where the cursor becomes the sizing arrow and a press starts a drag.
bool InDividerZone(int x, int divider);
// Where the divider lands when the button is released at x (a signed client x): at or
// beyond the right edge it goes to width - 60, at or left of the left edge to 80.
int DividerAfterDrop(int x, int listWidth);

// The name link's window: it starts at x 4 of the client, as wide as the name and 4 pixels
// more, but ends 4 pixels before the divider (`columnDivider`, in frame coordinates; the
// client starts 1 pixel right of the frame), so a long name never runs into the risk
// column; what does not fit is drawn cut with an ellipsis. Never negative.
inline constexpr int kNameLinkLeft = 4;
int NameLinkWidth(int nameWidth, int columnDivider);

// Scroll bar requests, as the scroll bar sends them.
enum class ScrollRequest {
  kLineBack,  // up or left
  kLineForward,
  kPageBack,
  kPageForward,
  kStart,  // top or left edge
  kEnd,
  kThumbTrack,
  kThumbPosition,
  kEndScroll,
};

struct ScrollState {
  std::uint32_t position = 0;
  bool thumbTracking = false;
};

// One scroll bar request. `last` is the range's end (lastLineIndex or contentWidth), `page`
// the page (visibleLines or the visible width), `step` 1 line or 4 pixels; `trackPosition`
// and `barPosition` are what the bar reports. The forward steps never go past the end: with
// a range shorter than a page, nothing moves.
ScrollState Scroll(ScrollState state, ScrollRequest request, std::uint32_t last, std::uint32_t page,
                   std::uint32_t step, std::uint32_t trackPosition, std::uint32_t barPosition);

// The mouse wheel: adds the delta to the remainder; when it makes at least one notch, the
// remainder is used up and the new first line is returned if it differs from the current
// one. Wheel towards the user (negative) scrolls down.
std::optional<std::uint32_t> WheelScroll(int delta, int& wheelRemainder, std::uint32_t scrollLine,
                                         std::uint32_t lastLineIndex, std::uint32_t visibleLines);

// The texts of the risk column (section scanner of the string tables).
struct RiskColumnTexts {
  std::u16string_view trace1;  // "1 malware trace"
  std::u16string_view trace2;  // "%d malware traces"
  std::u16string_view file1;
  std::u16string_view file2;
  std::u16string_view riskHigh;
  std::u16string_view riskMedium;
  std::u16string_view riskLow;
};

// "<count text> - <risk text>": 3 malware traces - medium risk. An unknown risk has no text.
std::u16string RiskColumnText(const RiskColumnTexts& texts, DetectionSource source,
                              std::size_t locationCount, RiskLevel risk);

}  // namespace velmora
