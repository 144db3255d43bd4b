// Where the main window goes: centred on the desktop, at its fixed size.
#pragma once

#include <cstdint>

namespace velmora {

// The window is as large as the main image's preset size, whatever the picture's own size.
inline constexpr std::int32_t kMainWindowWidth = 800;
inline constexpr std::int32_t kMainWindowHeight = 575;

struct WindowOrigin {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const WindowOrigin&, const WindowOrigin&) = default;
};

// (desktop - window) / 2 on each axis, signed, halves rounded down: a desktop smaller than
// the window gives a negative coordinate, so the window's middle stays on the desktop's.
WindowOrigin CentredWindowOrigin(std::int32_t desktopWidth, std::int32_t desktopHeight);

// A rectangle, right and bottom exclusive.
struct PlacementRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// Where a dragged window goes when the drag ends: moved as little as needed for `keep` (a
// rectangle in window coordinates, the close and minimise glyphs) to lie on the work area
// (screen coordinates), so the window can always be closed and moved again. When the work
// area is smaller than `keep`, its left and top edges win.
WindowOrigin KeepOnWorkArea(WindowOrigin origin, const PlacementRect& keep,
                            const PlacementRect& workArea);

}  // namespace velmora
