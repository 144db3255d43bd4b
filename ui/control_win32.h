// What every skinned control shares: a window class of its own named after its role
// (CS_OWNDC, so painting never makes a device context; no background brush, so nothing is
// erased), one child window of the main window, and a context that the window finds again on
// every message. The context lives as long as the process.
#pragma once

#include <windows.h>

#include <string_view>

#include "shell/skin_config.h"
#include "shell/skin_fonts_win32.h"
#include "shell/skin_image_sizes.h"
#include "ui/pages.h"

namespace velmora {

enum class Cursor { kArrow, kHand };

struct ControlWindowSettings {
  UiControl control;
  WNDPROC procedure;
  SkinBox box;
  bool visible = true;
  Cursor cursor = Cursor::kArrow;
  const void* context = nullptr;  // handed to the procedure through ControlContext
  std::u16string_view text;       // window text; painting never reads it back
  HBRUSH background = nullptr;    // class background (only the list client has one)
  HWND parent = nullptr;          // null: the main window
  DWORD styles = 0;               // window styles besides WS_CHILD and WS_VISIBLE
  UINT classStyles = 0;           // class styles besides CS_OWNDC CS_HREDRAW CS_VREDRAW
};

// Registers the control's class (a failure is not checked: creation then fails on its own)
// and creates its window. The handle is remembered for ControlWindow.
HWND CreateControlWindow(const ControlWindowSettings& settings);

// The window of a control; null until it is created.
HWND ControlWindow(UiControl control);
void ShowControl(UiControl control, bool shown);
void InvalidateControl(UiControl control);

// The context given at creation (stored on WM_NCCREATE); null for messages before it.
template <typename Context>
const Context* ControlContext(HWND window) {
  return reinterpret_cast<const Context*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}
// Call first in every control procedure: keeps the context of WM_NCCREATE.
void KeepControlContext(HWND window, UINT message, LPARAM lParam);

// DefWindowProcW for a control without frame, caption or scroll bar: nothing of it lies
// outside the client area, so WM_NCPAINT is answered at once, where the default procedure
// would fetch a device context and draw nothing (once per control on every repaint).
LRESULT ControlDefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The DrawTextW flags of a text box's alignment: single line, vertically centred.
UINT AlignmentFlags(TextAlignment alignment);
// The same for text of several lines (no single line, no vertical centring).
UINT MultiLineAlignmentFlags(TextAlignment alignment);
RECT TextRect(const SkinTextBox& box);
void DrawSkinText(HDC dc, std::u16string_view text, RECT rect, UINT flags);

// Stretches an image over (0, 0, width, height) from its drawing size; nothing when the image
// did not load.
void StretchSkinImage(HDC dc, SkinImageId image, int width, int height);
// Copies an image at its own size to (0, 0).
void CopySkinImage(HDC dc, SkinImageId image);

// The box of a control placed by a point and sized by something else.
inline SkinBox BoxAt(SkinPoint point, SkinSize size) {
  return {point.x, point.y, size.width, size.height};
}

}  // namespace velmora
