// The window procedure does little on purpose: the background blit, dragging, the wheel for
// the results list and the taskbar button. WM_CLOSE is left to the default procedure, which
// destroys the window; WM_DESTROY then ends the message loop.
#include "shell/main_window_win32.h"

#include <algorithm>
#include <string>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/skin_images_win32.h"
#include "shell/string_tables_win32.h"
#include "shell/taskbar_progress_win32.h"
#include "ui/control_win32.h"

namespace velmora {

namespace {

HWND mainWindow = nullptr;
UINT taskbarButtonCreated = 0;

UniqueBrush& White() {
  static UniqueBrush brush;
  return brush;
}
UniqueBrush& ListBackground() {
  static UniqueBrush brush;
  return brush;
}

// After a drag: the close and minimise glyphs (part of the main image, under their hot areas)
// back on the work area of the window's monitor, so the window never hides them above the
// screen or beyond its edge.
void KeepGlyphsOnWorkArea(HWND window) {
  const SkinConfig& config = SharedSkinConfig();
  const SkinBox& close = config.closeButton;
  const SkinBox& minimize = config.minimizeButton;
  const PlacementRect glyphs = {std::min(close.x, minimize.x), std::min(close.y, minimize.y),
                                std::max(close.x + close.width, minimize.x + minimize.width),
                                std::max(close.y + close.height, minimize.y + minimize.height)};
  RECT frame = {};
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (!GetWindowRect(window, &frame) ||
      !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;
  }
  const RECT& work = monitor.rcWork;
  const WindowOrigin dropped = {frame.left, frame.top};
  const WindowOrigin kept =
      KeepOnWorkArea(dropped, glyphs, {work.left, work.top, work.right, work.bottom});
  if (kept == dropped) return;
  SetWindowPos(window, nullptr, kept.x, kept.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (taskbarButtonCreated != 0 && message == taskbarButtonCreated) {
    CreateTaskbarProgress();
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      taskbarButtonCreated = PrepareTaskbarButtonMessage();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (SkinImageLoaded(SkinImageId::kMain)) {
        BitBlt(dc, 0, 0, kMainWindowWidth, kMainWindowHeight, SkinImageDc(SkinImageId::kMain), 0, 0,
               SRCCOPY);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // Any background point drags the window.
      SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
      return 0;
    case WM_EXITSIZEMOVE:
      KeepGlyphsOnWorkArea(window);
      return 0;
    case WM_MOUSEWHEEL: {
      HWND list = ControlWindow(UiControl::kCustomListViewClient);
      if (list != nullptr) SendMessageW(list, WM_MOUSEWHEEL, wParam, lParam);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

HWND MainWindowHandle() { return mainWindow; }

void CreateShellBrushes() {
  White().Reset(CreateSolidBrush(RGB(255, 255, 255)));
  ListBackground().Reset(
      CreateSolidBrush(SharedSkinConfig().resultsListViewBackgroundColor.Packed()));
}
HBRUSH WhiteBrush() { return White().Get(); }
HBRUSH ListBackgroundBrush() { return ListBackground().Get(); }

bool RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(100));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = kMainWindowClass;
  return RegisterClassExW(&windowClass) != 0;
}

HWND CreateMainWindow(HINSTANCE instance, WindowOrigin origin) {
  const std::wstring title = ToWide(SharedStringTable()[Text::kScannerWindowTitle]);
  mainWindow =
      CreateWindowExW(0, kMainWindowClass, title.c_str(), WS_POPUP, origin.x, origin.y,
                      kMainWindowWidth, kMainWindowHeight, nullptr, nullptr, instance, nullptr);
  return mainWindow;
}

WindowOrigin MainWindowOrigin() {
  RECT desktop = {};
  GetWindowRect(GetDesktopWindow(), &desktop);
  return CentredWindowOrigin(desktop.right - desktop.left, desktop.bottom - desktop.top);
}

}  // namespace velmora
