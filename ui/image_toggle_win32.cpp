/*
 * Paints a picture chosen at paint time and passes the left button's press and release to separate
 * callbacks. The table entry reached through the window's context supplies the picture, the way it
 * is drawn and both callbacks; a callback that changes the state needs a repaint before the new
 * picture shows.
 */
#include "ui/image_toggle_win32.h"

#include "ui/keyboard_focus_win32.h"

namespace velmora {

namespace {

LRESULT CALLBACK ImageToggleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  KeepControlContext(window, message, lParam);
  const ImageToggle* toggle = ControlContext<ImageToggle>(window);
  if (toggle == nullptr) return ControlDefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (toggle->stretched) {
        RECT box;
        GetClientRect(window, &box);
        StretchSkinImage(dc, toggle->image(), box.right, box.bottom);
      } else {
        CopySkinImage(dc, toggle->image());
      }
      RECT client;
      GetClientRect(window, &client);
      // Drawn last, and around the whole client area even when the picture was copied at its own
      // size.
      DrawFocusMark(dc, window, client);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONUP:
      // A missing callback still ends the message here, without default handling.
      if (toggle->onRelease != nullptr) toggle->onRelease();
      return 0;
    case WM_LBUTTONDOWN:
      if (toggle->onPress != nullptr) toggle->onPress();
      return 0;
    default:
      return ControlDefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

HWND CreateImageToggle(const ImageToggle& toggle, const SkinBox& box, bool visible) {
  return CreateControlWindow(
      {toggle.control, ImageToggleProc, box, visible, toggle.cursor, &toggle, {}});
}

}  // namespace velmora
