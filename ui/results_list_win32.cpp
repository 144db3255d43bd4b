#include "ui/results_list_win32.h"

#include "shell/main_window_win32.h"
#include "shell/skin_config_win32.h"
#include "ui/control_win32.h"

namespace velmora {

namespace {

// The edge is drawn with the context's own DC brush: nothing is created per paint.
LRESULT CALLBACK ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  SetDCBrushColor(dc, SharedSkinConfig().resultsListViewEdgeColor.Packed());
  FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  EndPaint(window, &paint);
  return 0;
}

// The main window hands the wheel to the client. The default procedure would pass a child's
// wheel back up to its parent, which would hand it down again, without end: the client keeps
// it (the list scrolls with it once it has rows).
LRESULT CALLBACK ListClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEWHEEL) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void CreateResultsList() {
  const SkinBox box = SharedSkinConfig().resultsListView;
  CreateControlWindow(
      {UiControl::kCustomListView, ListViewProc, box, true, Cursor::kArrow, nullptr, {}});
  // The client is a child of the main window too, inside the edge, so both can be shown and
  // hidden by the page code alike.
  const SkinBox inner = {box.x + 1, box.y + 1, box.width > 2 ? box.width - 2 : 0,
                         box.height > 2 ? box.height - 2 : 0};
  CreateControlWindow({UiControl::kCustomListViewClient,
                       ListClientProc,
                       inner,
                       true,
                       Cursor::kArrow,
                       nullptr,
                       {},
                       ListBackgroundBrush()});
}

void ResultsListRemoveDetections(const std::vector<std::uint32_t>&) {
  InvalidateRect(ControlWindow(UiControl::kCustomListViewClient), nullptr, TRUE);
}

}  // namespace velmora
