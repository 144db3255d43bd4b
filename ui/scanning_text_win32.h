// The two texts of the scan line ("Scanning:" and the item being examined). Their text
// changes while the scan runs, so they clear what they repaint with the white brush first.
#pragma once

#include <windows.h>

#include <string>

#include "ui/control_win32.h"

namespace velmora {

struct ScanningText {
  UiControl control;
  SkinFontId font;
  std::u16string (*text)();
  // The item text keeps its configured width when the results page narrows its window, and
  // leaves the background mode as it is.
  const std::int32_t* textWidth;  // null: the window's width
  bool transparent;
};

HWND CreateScanningText(const ScanningText& text, const SkinBox& box, bool visible = true);

}  // namespace velmora
