/*
 * Paints one line of text that may change while its window lives: the text is fetched through the
 * callback at each WM_PAINT, and other messages go on to the default control handling.
 */
#include "ui/scanning_text_win32.h"

#include "shell/main_window_win32.h"

namespace velmora {

namespace {

LRESULT CALLBACK ScanningTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  KeepControlContext(window, message, lParam);
  const ScanningText* text = ControlContext<ScanningText>(window);
  if (text == nullptr || message != WM_PAINT)
    return ControlDefWindowProc(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  FillRect(dc, &paint.rcPaint, WhiteBrush());
  const SkinFont font = SkinFontOf(text->font);
  SetTextColor(dc, font.colour);
  if (text->transparent) SetBkMode(dc, TRANSPARENT);
  if (font.font != nullptr) SelectObject(dc, font.font);
  RECT rect;
  GetClientRect(window, &rect);
  // Only the layout width changes: with 500 here and a window 300 wide, the text is laid out to
  // 500 and the window clips it.
  if (text->textWidth != nullptr) rect.right = *text->textWidth;
  DrawSkinText(dc, text->text(), rect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  EndPaint(window, &paint);
  return 0;
}

}  // namespace

HWND CreateScanningText(const ScanningText& text, const SkinBox& box, bool visible) {
  return CreateControlWindow(
      {text.control, ScanningTextProc, box, visible, Cursor::kArrow, &text, text.text()});
}

}  // namespace velmora
