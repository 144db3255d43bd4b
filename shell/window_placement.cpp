#include "shell/window_placement.h"

namespace velmora {

namespace {

// Division by two rounding toward minus infinity; the C++ operator rounds toward zero, which
// would put an odd negative difference half a pixel the other way.
std::int32_t HalfRoundedDown(std::int64_t value) {
  return static_cast<std::int32_t>(value >= 0 ? value / 2 : -((-value + 1) / 2));
}

}  // namespace

namespace {

// The origin on one axis that puts [low, high) of the window inside [first, last).
std::int64_t KeptOnAxis(std::int64_t origin, std::int64_t low, std::int64_t high,
                        std::int64_t first, std::int64_t last) {
  if (origin + high > last) origin = last - high;
  if (origin + low < first) origin = first - low;
  return origin;
}

}  // namespace

WindowOrigin KeepOnWorkArea(WindowOrigin origin, const PlacementRect& keep,
                            const PlacementRect& workArea) {
  return {static_cast<std::int32_t>(
              KeptOnAxis(origin.x, keep.left, keep.right, workArea.left, workArea.right)),
          static_cast<std::int32_t>(
              KeptOnAxis(origin.y, keep.top, keep.bottom, workArea.top, workArea.bottom))};
}

WindowOrigin CentredWindowOrigin(std::int32_t desktopWidth, std::int32_t desktopHeight) {
  return {HalfRoundedDown(static_cast<std::int64_t>(desktopWidth) - kMainWindowWidth),
          HalfRoundedDown(static_cast<std::int64_t>(desktopHeight) - kMainWindowHeight)};
}

}  // namespace velmora
