// Pictures without text: the help icon (copied at its own size), the licence check box and
// the four exit options (each stretched from the picture of its current state).
#pragma once

#include <windows.h>

#include "ui/control_win32.h"

namespace velmora {

struct ImageToggle {
  UiControl control;
  // The picture to show now (the help icon always has the same one).
  SkinImageId (*image)();
  bool stretched;
  Cursor cursor;
  void (*onRelease)();  // may be null
  void (*onPress)();    // may be null
};

HWND CreateImageToggle(const ImageToggle& toggle, const SkinBox& box, bool visible = true);

}  // namespace velmora
