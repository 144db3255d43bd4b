/*
 * Paints a picture with a text and the focus mark on it, and runs a callback when the left button
 * comes up. Creation hands the window the address of the table entry, and the window procedure
 * reads picture, text, font and callback through it, so the file keeps no state of its own.
 */
#include "ui/image_button_win32.h"

#include "shell/string_tables_win32.h"
#include "ui/keyboard_focus_win32.h"

namespace velmora {

namespace {

LRESULT CALLBACK ImageButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  KeepControlContext(window, message, lParam);
  const ImageButton* button = ControlContext<ImageButton>(window);
  // Messages that arrive before the context is stored get the default handling.
  if (button == nullptr) return ControlDefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      // The picture fills the client area, so it must come before the text and the mark.
      StretchSkinImage(dc, button->image, client.right, client.bottom);
      UseSkinFont(dc, button->font);
      DrawSkinText(dc, SharedStringTable()[button->text], TextRect(*button->textBox),
                   AlignmentFlags(button->textBox->alignment));
      // Inside the picture's border, as a pressed key would find it.
      InflateRect(&client, -3, -3);
      DrawFocusMark(dc, window, client);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONUP:
      if (button->onRelease != nullptr) button->onRelease();
      return 0;
    default:
      return ControlDefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

HWND CreateImageButton(const ImageButton& button, const SkinBox& box, bool visible) {
  return CreateControlWindow({button.control, ImageButtonProc, box, visible, Cursor::kArrow,
                              &button, SharedStringTable()[button.text]});
}

}  // namespace velmora
