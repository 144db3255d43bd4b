/*
 * Paints the scan progress and, from the same paint, drives what depends on it: the creep timer,
 * the taskbar value and the move to the results page. Each timer tick advances the shared progress
 * and invalidates the control, which brings the next paint.
 */
#include "ui/indicator_bar_win32.h"

#include "base/format_text.h"
#include "scan/scan_driver_win32.h"
#include "shell/main_window_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/skin_images_win32.h"
#include "shell/taskbar_progress_win32.h"
#include "ui/control_win32.h"
#include "ui/pages_win32.h"

namespace velmora {

namespace {

// One creeping timer at a time: a repaint at 90 (the scan thread asks for several) must not
// make the creep faster than a step a second.
UINT_PTR creepTimer = 0;

void CALLBACK CreepTimerProc(HWND, UINT, UINT_PTR timer, DWORD) {
  if (!CreepScanProgress(SharedScanState())) {
    KillTimer(nullptr, timer);
    if (timer == creepTimer) creepTimer = 0;
  }
  // Also after the last step, so that the final value is painted.
  InvalidateControl(UiControl::kIndicatorBar);
}

LRESULT CALLBACK IndicatorBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return ControlDefWindowProc(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  const SkinSize size = SkinImageSize(SkinImageId::kIndicatorEmpty);
  // Read once, so that bar, percentage, taskbar and the checks below all use one value.
  const std::uint32_t progress = SharedScanState().scanProgress;
  CopySkinImage(dc, SkinImageId::kIndicatorEmpty);
  if (SkinImageLoaded(SkinImageId::kIndicatorFull)) {
    // Divided as a double: 45 on a picture 200 wide gives 90 pixels, where integer division would
    // give 0 for everything below 100.
    const int filled = static_cast<int>(static_cast<double>(progress) / 100 * size.width);
    BitBlt(dc, 0, 0, filled, size.height, SkinImageDc(SkinImageId::kIndicatorFull), 0, 0, SRCCOPY);
  }
  char16_t percent[16];
  const std::size_t length = FormatText(percent, 16, u"%d%%", {progress});
  UseSkinFont(dc, SkinFontId::kIndicator);
  DrawSkinText(dc, {percent, length}, RECT{0, 0, size.width, size.height},
               DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  EndPaint(window, &paint);

  // With no window given, SetTimer returns a new id, which the tick needs to stop the timer; on
  // failure it returns 0, and the next paint at 90 tries again.
  if (progress == 90 && creepTimer == 0) creepTimer = SetTimer(nullptr, 0, 1000, CreepTimerProc);
  SetTaskbarProgressValue(MainWindowHandle(), progress);
  if (progress == 100) ShowResultsPage();
  return 0;
}

}  // namespace

HWND CreateIndicatorBar() {
  const SkinSize size = SkinImageSize(SkinImageId::kIndicatorEmpty);
  // No context is passed, as the procedure works from shared state alone.
  return CreateControlWindow({UiControl::kIndicatorBar,
                              IndicatorBarProc,
                              BoxAt(SharedSkinConfig().indicatorImage, size),
                              false,
                              Cursor::kArrow,
                              nullptr,
                              {}});
}

}  // namespace velmora
