/*
 * Paints a text label and passes mouse button messages on to its callbacks. The TextLabel given to
 * CreateTextLabel travels as the window's context, and the window procedure asks it for the text
 * again at each paint, so a repaint picks up a changed text.
 */
#include "ui/text_label_win32.h"

#include <algorithm>

#include "base/wide_text_win32.h"
#include "ui/keyboard_focus_win32.h"

namespace velmora {

namespace {

LRESULT CALLBACK TextLabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  KeepControlContext(window, message, lParam);
  const TextLabel* label = ControlContext<TextLabel>(window);
  if (label == nullptr) return ControlDefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      UseSkinFont(dc, label->font);
      const std::u16string text = label->text();
      RECT client;
      GetClientRect(window, &client);
      // TextOutW takes its length as an int, so a longer text is cut at INT_MAX.
      const int length = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
      if (label->textOut) {
        TextOutW(dc, 0, 0, AsWide(text.c_str()), length);
      } else {
        DrawSkinText(dc, text, client, label->flags);
      }
      if (KeyboardFocus() == window) {
        // The mark is measured the way the text was drawn: TextOutW knows no flags, so a single
        // line stands in for them.
        DrawFocusMark(
            dc, window,
            TextMarkRect(dc, AsWide(text.c_str()), length, client,
                         label->textOut ? static_cast<UINT>(DT_SINGLELINE) : label->flags));
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONUP:
      // The message counts as handled even without a callback.
      if (label->onRelease != nullptr) label->onRelease();
      return 0;
    case WM_LBUTTONDOWN:
      if (label->onPress != nullptr) label->onPress();
      return 0;
    default:
      return ControlDefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

HWND CreateTextLabel(const TextLabel& label, const SkinBox& box, bool visible) {
  return CreateControlWindow(
      {label.control, TextLabelProc, box, visible, label.cursor, &label, label.text()});
}

}  // namespace velmora
