// An invisible area over a picture that the main image carries (the close and minimize
// glyphs): it paints nothing and acts on release.
#pragma once

#include <windows.h>

#include "ui/control_win32.h"

namespace velmora {

struct HotArea {
  UiControl control;
  void (*onRelease)();
};

HWND CreateHotArea(const HotArea& area, const SkinBox& box);

}  // namespace velmora
