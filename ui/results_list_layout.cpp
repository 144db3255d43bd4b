/*
 * Turns the results list's blocks into line numbers, pixel positions and scroll positions. No
 * state is kept here: the caller owns the scroll position, thumb flag and wheel remainder, passes
 * them in and stores what comes back, except the remainder, which is changed in place. Lines count
 * from the top of the whole list, and LineTop makes them relative to the first line shown.
 */
#include "ui/results_list_layout.h"

#include <algorithm>
#include <limits>

#include "base/format_text.h"

namespace velmora {

namespace {

// end - page for unsigned values, 0 when the page is the longer (the bar is hidden then, but
// a late message must not send the list to the far end of the range).
std::uint32_t Span(std::uint32_t last, std::uint32_t page) { return last > page ? last - page : 0; }

}  // namespace

std::uint32_t BlockLines(bool expanded, std::size_t locationCount) {
  if (!expanded) return 2;
  const std::size_t lines = 1 + locationCount;
  return lines > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(lines);
}

// One line also gives 0, so the result alone does not tell an empty list from a single line.
std::uint32_t LastLineIndex(std::uint64_t lines) {
  if (lines == 0) return 0;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(lines - 1, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t VisibleLines(int clientHeight) {
  return clientHeight > 0 ? static_cast<std::uint32_t>(clientHeight / kListLineHeight) : 0;
}

std::int64_t LineTop(std::uint64_t line, std::uint32_t scrollLine) {
  return (static_cast<std::int64_t>(line) - static_cast<std::int64_t>(scrollLine)) *
         kListLineHeight;
}

bool BlockVisible(std::uint64_t firstLine, std::uint32_t lines, std::uint32_t scrollLine,
                  std::uint32_t visibleLines) {
  // The block's rectangle, its extra line included, against the visible lines and the one
  // partly shown below them.
  const std::uint64_t end = firstLine + lines + 1;
  const std::uint64_t visibleEnd = static_cast<std::uint64_t>(scrollLine) + visibleLines + 1;
  return end > scrollLine && firstLine < visibleEnd;
}

bool InDividerZone(int x, int divider) { return divider - 1 <= x && x <= divider + 2; }

int DividerAfterDrop(int x, int listWidth) {
  if (x >= listWidth) return listWidth - 60;
  if (x <= 0) return 80;
  return x;
}

ScrollState Scroll(ScrollState state, ScrollRequest request, std::uint32_t last, std::uint32_t page,
                   std::uint32_t step, std::uint32_t trackPosition, std::uint32_t barPosition) {
  switch (request) {
    case ScrollRequest::kLineBack:
    case ScrollRequest::kPageBack:
      if (state.position > 0) state.position -= std::min(step, state.position);
      state.thumbTracking = false;
      break;
    case ScrollRequest::kLineForward:
    case ScrollRequest::kPageForward:
      if (last >= page && state.position <= last - page) state.position += step;
      state.thumbTracking = false;
      break;
    case ScrollRequest::kStart:
      state.position = 0;
      state.thumbTracking = false;
      break;
    case ScrollRequest::kEnd:
      state.position = Span(last, page);
      state.thumbTracking = false;
      break;
    case ScrollRequest::kThumbTrack:
      state.position = trackPosition;
      state.thumbTracking = true;
      break;
    case ScrollRequest::kThumbPosition:
      state.position = barPosition;
      state.thumbTracking = false;
      break;
    case ScrollRequest::kEndScroll:
      // After a step the flag is off and the bar's own position counts, which the caller has
      // already updated; after a drag the tracked position is kept.
      state.position = state.thumbTracking ? trackPosition : barPosition;
      break;
  }
  return state;
}

std::optional<std::uint32_t> WheelScroll(int delta, int& wheelRemainder, std::uint32_t scrollLine,
                                         std::uint32_t lastLineIndex, std::uint32_t visibleLines) {
  wheelRemainder += delta;
  const int notches = wheelRemainder / kWheelDelta;  // truncated towards zero
  if (notches == 0) return std::nullopt;
  // Whatever exceeds whole notches is dropped: a delta of 200 scrolls one line and the other 80 is
  // lost. Two deltas of -60 add up to one notch down.
  wheelRemainder = 0;
  const std::uint64_t lines = static_cast<std::uint64_t>(lastLineIndex) + 1;
  if (lines <= visibleLines) return std::nullopt;
  const std::int64_t limit = static_cast<std::int64_t>(lines - visibleLines);
  // Signed arithmetic lets a scroll above the top go negative and be clamped to 0.
  const std::int64_t wanted =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(scrollLine) - notches, 0, limit);
  if (wanted == scrollLine) return std::nullopt;
  return static_cast<std::uint32_t>(wanted);
}

std::u16string RiskColumnText(const RiskColumnTexts& texts, DetectionSource source,
                              std::size_t locationCount, RiskLevel risk) {
  const bool traces = source == DetectionSource::kTraceDatabase;
  std::u16string out;
  if (locationCount == 1) {
    out = traces ? texts.trace1 : texts.file1;
  } else {
    // A count of 0 takes this form too. The buffer gets spare room for the digits, then is cut to
    // the length FormatText returns.
    const std::u16string_view format = traces ? texts.trace2 : texts.file2;
    out.resize(format.size() + 21);
    out.resize(FormatText(out.data(), out.size(), format, {static_cast<long long>(locationCount)}));
  }
  out += u" - ";
  switch (risk) {
    case RiskLevel::kHigh:
      out += texts.riskHigh;
      break;
    case RiskLevel::kMedium:
      out += texts.riskMedium;
      break;
    case RiskLevel::kLow:
      out += texts.riskLow;
      break;
  }
  return out;
}

// With the divider at 200 the room is 191: a name 100 wide gets 104, one 300 wide gets 191.
int NameLinkWidth(int nameWidth, int columnDivider) {
  const int room = columnDivider - 1 - kNameLinkLeft - 4;
  return std::max(0, std::min(nameWidth + 4, room));
}

}  // namespace velmora
