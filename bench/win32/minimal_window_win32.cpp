// The yardstick of startup_to_window_ms: the least a skinned window program does before its
// first frame. One class, one WS_POPUP window of the main window's size, one memory bitmap
// blitted on paint, then the message loop.
//
// Built a second time with VELMORA_MINIMAL_COMMON_CONTROLS and the program's manifest: the
// same window after common controls 6 are initialised as the program's first step, which
// tells how much of the program's start is that DLL's own.
#include <windows.h>
#ifdef VELMORA_MINIMAL_COMMON_CONTROLS
// After windows.h, which it needs.
#include <commctrl.h>
#endif

namespace {

HDC frame = nullptr;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      BitBlt(dc, 0, 0, 800, 575, frame, 0, 0, SRCCOPY);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

#ifdef VELMORA_MINIMAL_COMMON_CONTROLS
constexpr wchar_t kClassName[] = L"VelmoraMinimalCommonControlsWindow";
#else
constexpr wchar_t kClassName[] = L"VelmoraMinimalWindow";
#endif

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
#ifdef VELMORA_MINIMAL_COMMON_CONTROLS
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
#endif
  HDC screen = GetDC(nullptr);
  frame = CreateCompatibleDC(screen);
  SelectObject(frame, CreateCompatibleBitmap(screen, 800, 575));
  ReleaseDC(nullptr, screen);
  PatBlt(frame, 0, 0, 800, 575, WHITENESS);

  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassExW(&windowClass)) return 1;
  HWND window = CreateWindowExW(0, kClassName, L"minimal", WS_POPUP, 112, 96, 800, 575, nullptr,
                                nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
