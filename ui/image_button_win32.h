// An image stretched over the control with a text on it; acts when the left button is
// released over it (no capture: a press elsewhere and a release here acts too).
#pragma once

#include <windows.h>

#include "ui/control_win32.h"

namespace velmora {

struct ImageButton {
  UiControl control;
  SkinImageId image;
  Text text;
  SkinFontId font;
  const SkinTextBox* textBox;
  void (*onRelease)();
};

// `button` must outlive the window (a static table entry).
HWND CreateImageButton(const ImageButton& button, const SkinBox& box, bool visible = true);

}  // namespace velmora
