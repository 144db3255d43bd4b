#include "ui/control_win32.h"

#include <array>
#include <string>

#include "base/wide_text_win32.h"
#include "shell/main_window_win32.h"
#include "shell/skin_images_win32.h"

namespace velmora {

namespace {

std::array<HWND, kUiControlCount>& Windows() {
  static std::array<HWND, kUiControlCount> windows{};
  return windows;
}

}  // namespace

HWND CreateControlWindow(const ControlWindowSettings& settings) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::wstring className = ToWide(ControlClassName(settings.control));
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW | settings.classStyles;
  windowClass.lpfnWndProc = settings.procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor =
      LoadCursorW(nullptr, settings.cursor == Cursor::kHand ? IDC_HAND : IDC_ARROW);
  windowClass.hbrBackground = settings.background;
  windowClass.lpszClassName = className.c_str();
  RegisterClassExW(&windowClass);

  const std::wstring text = ToWide(settings.text);
  HWND window =
      CreateWindowExW(0, className.c_str(), text.c_str(),
                      WS_CHILD | (settings.visible ? WS_VISIBLE : 0) | settings.styles,
                      settings.box.x, settings.box.y, settings.box.width, settings.box.height,
                      settings.parent != nullptr ? settings.parent : MainWindowHandle(), nullptr,
                      instance, const_cast<void*>(settings.context));
  const auto index = static_cast<std::size_t>(settings.control);
  if (index < kUiControlCount) Windows()[index] = window;
  return window;
}

HWND ControlWindow(UiControl control) {
  const auto index = static_cast<std::size_t>(control);
  return index < kUiControlCount ? Windows()[index] : nullptr;
}

void ShowControl(UiControl control, bool shown) {
  HWND window = ControlWindow(control);
  if (window != nullptr) ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
}

void InvalidateControl(UiControl control) {
  HWND window = ControlWindow(control);
  if (window != nullptr) InvalidateRect(window, nullptr, TRUE);
}

void KeepControlContext(HWND window, UINT message, LPARAM lParam) {
  if (message != WM_NCCREATE) return;
  const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

LRESULT ControlDefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCPAINT) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

UINT AlignmentFlags(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::kCenter:
      return DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    case TextAlignment::kRight:
      return DT_SINGLELINE | DT_VCENTER | DT_RIGHT;
    case TextAlignment::kLeft:
      break;
  }
  return DT_SINGLELINE | DT_VCENTER;
}

UINT MultiLineAlignmentFlags(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::kCenter:
      return DT_CENTER;
    case TextAlignment::kRight:
      return DT_RIGHT;
    case TextAlignment::kLeft:
      break;
  }
  return DT_LEFT;
}

RECT TextRect(const SkinTextBox& box) { return {box.left, box.top, box.right, box.bottom}; }

void DrawSkinText(HDC dc, std::u16string_view text, RECT rect, UINT flags) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return;
  DrawTextW(dc, AsWide(text.data()), static_cast<int>(text.size()), &rect, flags);
}

void StretchSkinImage(HDC dc, SkinImageId image, int width, int height) {
  if (!SkinImageLoaded(image)) return;
  const SkinSize size = SkinImageSize(image);
  StretchBlt(dc, 0, 0, width, height, SkinImageDc(image), 0, 0, size.width, size.height, SRCCOPY);
}

void CopySkinImage(HDC dc, SkinImageId image) {
  if (!SkinImageLoaded(image)) return;
  const SkinSize size = SkinImageSize(image);
  BitBlt(dc, 0, 0, size.width, size.height, SkinImageDc(image), 0, 0, SRCCOPY);
}

}  // namespace velmora
