// An image stretched over the control with a text on it that the scan state or the results
// decide: the three counter panels, the warning panel and the info panel. No mouse action.
#pragma once

#include <windows.h>

#include <string>

#include "ui/control_win32.h"

namespace velmora {

struct ImagePanel {
  UiControl control;
  SkinImageId image;
  const SkinTextBox* textBox;
  // The counter panels draw their image in opaque mode and their text transparent.
  bool counter;
  // The info panel's text has several lines, broken only at its own line ends.
  bool multiLine;
  SkinFontId (*font)();
  std::u16string (*text)();
};

HWND CreateImagePanel(const ImagePanel& panel, const SkinBox& box, bool visible = true);

}  // namespace velmora
