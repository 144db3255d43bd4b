#include "ui/hot_area_win32.h"

namespace velmora {

namespace {

// No paint handler: the default procedure only validates, and the main window's background
// below shows through.
LRESULT CALLBACK HotAreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  KeepControlContext(window, message, lParam);
  const HotArea* area = ControlContext<HotArea>(window);
  if (area != nullptr && message == WM_LBUTTONUP) {
    area->onRelease();
    return 0;
  }
  return ControlDefWindowProc(window, message, wParam, lParam);
}

}  // namespace

HWND CreateHotArea(const HotArea& area, const SkinBox& box) {
  return CreateControlWindow({area.control, HotAreaProc, box, true, Cursor::kArrow, &area, {}});
}

}  // namespace velmora
