#include "shell/window_placement.h"

namespace velmora {

namespace {

// Division by two rounding toward minus infinity; the C++ operator rounds toward zero, which
// would put an odd negative difference half a pixel the other way.
std::int32_t HalfRoundedDown(std::int64_t value) {
  return static_cast<std::int32_t>(value >= 0 ? value / 2 : -((-value + 1) / 2));
}

}  // namespace

WindowOrigin CentredWindowOrigin(std::int32_t desktopWidth, std::int32_t desktopHeight) {
  return {HalfRoundedDown(static_cast<std::int64_t>(desktopWidth) - kMainWindowWidth),
          HalfRoundedDown(static_cast<std::int64_t>(desktopHeight) - kMainWindowHeight)};
}

}  // namespace velmora
