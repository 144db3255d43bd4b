/*
 * Paints a picture with a text whose wording and font are asked for at paint time. The window
 * holds only the address of its table entry, so a change of state shows once the control is
 * repainted; no message but WM_PAINT is handled here.
 */
#include "ui/image_panel_win32.h"

namespace velmora {

namespace {

LRESULT CALLBACK ImagePanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  KeepControlContext(window, message, lParam);
  const ImagePanel* panel = ControlContext<ImagePanel>(window);
  if (panel == nullptr || message != WM_PAINT)
    return ControlDefWindowProc(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  if (panel->counter) SetBkMode(dc, OPAQUE);
  StretchSkinImage(dc, panel->image, client.right, client.bottom);
  // The font is selected before the text is drawn, since DrawSkinText is given none.
  UseSkinFont(dc, panel->font());
  const UINT flags = panel->multiLine ? MultiLineAlignmentFlags(panel->textBox->alignment)
                                      : AlignmentFlags(panel->textBox->alignment);
  DrawSkinText(dc, panel->text(), TextRect(*panel->textBox), flags);
  EndPaint(window, &paint);
  return 0;
}

}  // namespace

HWND CreateImagePanel(const ImagePanel& panel, const SkinBox& box, bool visible) {
  return CreateControlWindow(
      {panel.control, ImagePanelProc, box, visible, Cursor::kArrow, &panel, {}});
}

}  // namespace velmora
