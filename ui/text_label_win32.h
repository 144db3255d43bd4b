// A text without an image: the links and labels. Nothing is erased first, so the text stands
// on whatever the main window painted beneath it.
#pragma once

#include <windows.h>

#include <string>

#include "ui/control_win32.h"

namespace velmora {

struct TextLabel {
  UiControl control;
  SkinFontId font;
  std::u16string (*text)();
  // true: TextOutW at (0, 0); false: DrawTextW into the whole control with `flags`.
  bool textOut;
  UINT flags;
  Cursor cursor;
  void (*onRelease)();  // may be null
  void (*onPress)();    // may be null
};

HWND CreateTextLabel(const TextLabel& label, const SkinBox& box, bool visible = true);

}  // namespace velmora
