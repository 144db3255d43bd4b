// driver_test_window: the program the window driver's own test drives. One borderless
// 800 x 575 window at (100, 80) that paints the skin's main picture, decoded from its
// IMAGE_DATA resource with OleLoadPicture as the scanner does (no COM set-up first), and
// child windows of classes of its own that write what reached them into their window text:
//
//   DriverTestButton   "left <n> at X,Y" on a left click (and toggles DriverTestHidden),
//                      "right at X,Y", "double at X,Y", "wheel <delta> at X,Y" (screen),
//                      "key <vk>" and then " char <code>" from TranslateMessage
//   DriverTestHidden   created hidden; holds DriverTestInner
//   Edit (id 101)      a standard edit box
//   DriverTestAsk      a click opens a Yes/No message box; DriverTestResult then shows
//                      "answer <id>"
//   DriverTestSave     a click opens the save dialog; DriverTestResult then shows
//                      "saved <path>" or "cancelled"
//   DriverTestGdi      a click creates 25 brushes more: "brushes <n>"
//   DriverTestImages   "decoded <n> of 16" (plus the names that failed) once the skin
//                      pictures have been decoded and measured against their JPEG size
//
// A second top-level window, DriverTestOther, has a DriverTestButton child of its own
// titled "other". WM_CLOSE on the main window ends the program with exit code 0.
#include <windows.h>
// After windows.h, which they need.
#include <commdlg.h>
#include <olectl.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/unique_handle_win32.h"

namespace {

constexpr COLORREF kButtonColour = RGB(240, 180, 40);
constexpr int kEditId = 101;
constexpr int kBrushesPerClick = 25;

struct BrushTraits {
  using Handle = HBRUSH;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle brush) { ::DeleteObject(brush); }
};
using UniqueBrush = velmora::UniqueWin32<BrushTraits>;

// The picture object owns the bitmap; it is kept until the program ends.
struct Picture {
  IPicture* picture = nullptr;
  HBITMAP bitmap = nullptr;
  ~Picture() {
    if (picture != nullptr) picture->Release();
  }
};

struct SkinPicture {
  const wchar_t* name;
  int width, height;
};
constexpr SkinPicture kSkinPictures[] = {
    {L"IDR_MAIN", 800, 575},           {L"IDR_HELP", 17, 17},
    {L"IDR_WARNING_PANEL", 720, 52},   {L"IDR_PANEL", 239, 24},
    {L"IDR_EMPTY_INDICATOR", 720, 20}, {L"IDR_FULL_INDICATOR", 720, 20},
    {L"IDR_BUTTON", 147, 29},          {L"IDR_RED_BUTTON", 147, 29},
    {L"IDR_SELECTED_RADIO", 12, 12},   {L"IDR_UNSELECTED_RADIO", 12, 12},
    {L"IDR_MINUS_BOX", 9, 9},          {L"IDR_PLUS_BOX", 9, 9},
    {L"IDR_LOCATION_ICON", 10, 9},     {L"IDR_UNCHECKED_CHECKBOX", 13, 13},
    {L"IDR_CHECKED_CHECKBOX", 13, 13}, {L"IDR_INFO_PANEL", 720, 80},
};

HWND mainWindow = nullptr;
HWND hiddenWindow = nullptr;
HWND resultWindow = nullptr;
HWND imagesWindow = nullptr;
int leftClicks = 0;
// The button up that ends a double click leaves the double click's text standing.
bool doubleClicked = false;
std::vector<UniqueBrush> brushes;
Picture mainPicture;
velmora::UniqueMemoryDc mainDc;
UniqueBrush buttonBrush;

bool Decode(const wchar_t* name, Picture* out) {
  HRSRC found = FindResourceW(nullptr, name, L"IMAGE_DATA");
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const DWORD size = SizeofResource(nullptr, found);
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr || size == 0) return false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return false;
  void* copy = GlobalLock(block);
  std::memcpy(copy, bytes, size);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return false;
  }
  void* picture = nullptr;
  const HRESULT loadedPicture =
      OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture, &picture);
  stream->Release();
  if (FAILED(loadedPicture) || picture == nullptr) return false;
  out->picture = static_cast<IPicture*>(picture);
  OLE_HANDLE handle = 0;
  if (FAILED(out->picture->get_Handle(&handle))) return false;
  out->bitmap = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
  return true;
}

std::wstring DecodeSkinPictures() {
  int decoded = 0;
  std::wstring failed;
  for (std::size_t i = 0; i < std::size(kSkinPictures); ++i) {
    const SkinPicture& skin = kSkinPictures[i];
    Picture local;
    Picture& picture = i == 0 ? mainPicture : local;
    BITMAP info{};
    if (Decode(skin.name, &picture) && GetObjectW(picture.bitmap, sizeof info, &info) != 0 &&
        info.bmWidth == skin.width && info.bmHeight == skin.height) {
      ++decoded;
    } else {
      failed += L" ";
      failed += skin.name;
    }
  }
  std::wstring text =
      L"decoded " + std::to_wstring(decoded) + L" of " + std::to_wstring(std::size(kSkinPictures));
  if (!failed.empty()) text += L"; failed:" + failed;
  return text;
}

void SetTextf(HWND hwnd, const wchar_t* format, int a, int b = 0, int c = 0) {
  wchar_t text[96];
  std::swprintf(text, 96, format, a, b, c);
  SetWindowTextW(hwnd, text);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      if (mainDc) BitBlt(dc, 0, 0, 800, 575, mainDc.Get(), 0, 0, SRCCOPY);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_LBUTTONDOWN:
      // Dragged by its background, through the system's move loop.
      SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int x = static_cast<short>(LOWORD(lParam));
  const int y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(dc, &client, buttonBrush.Get());
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_LBUTTONUP:
      ++leftClicks;
      if (!doubleClicked) SetTextf(hwnd, L"left %d at %d,%d", leftClicks, x, y);
      doubleClicked = false;
      if (hiddenWindow != nullptr) {
        ShowWindow(hiddenWindow, IsWindowVisible(hiddenWindow) ? SW_HIDE : SW_SHOW);
      }
      return 0;
    case WM_RBUTTONUP:
      SetTextf(hwnd, L"right at %d,%d", x, y);
      return 0;
    case WM_LBUTTONDBLCLK:
      doubleClicked = true;
      SetTextf(hwnd, L"double at %d,%d", x, y);
      return 0;
    case WM_MOUSEWHEEL:
      SetTextf(hwnd, L"wheel %d at %d,%d", GET_WHEEL_DELTA_WPARAM(wParam), x, y);
      return 0;
    case WM_KEYDOWN:
      SetTextf(hwnd, L"key %d", static_cast<int>(wParam));
      return 0;
    case WM_CHAR: {
      wchar_t text[96] = {};
      GetWindowTextW(hwnd, text, 80);
      const std::wstring appended = std::wstring(text) + L" char " + std::to_wstring(wParam);
      SetWindowTextW(hwnd, appended.c_str());
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK AskProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONUP) {
    const int answer = MessageBoxW(mainWindow, L"First line\r\nSecond line", L"Driver question",
                                   MB_YESNO | MB_ICONQUESTION);
    SetTextf(resultWindow, L"answer %d", answer);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK SaveProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONUP) {
    wchar_t path[MAX_PATH] = L"scan.log";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = mainWindow;
    dialog.lpstrFilter = L"Log files (*.log)\0*.log\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    const std::wstring result =
        GetSaveFileNameW(&dialog) ? L"saved " + std::wstring(path) : L"cancelled";
    SetWindowTextW(resultWindow, result.c_str());
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK GdiProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONUP) {
    for (int i = 0; i < kBrushesPerClick; ++i) {
      brushes.emplace_back(CreateSolidBrush(RGB(i, 2 * i, 3 * i)));
    }
    SetTextf(hwnd, L"brushes %d", static_cast<int>(brushes.size()));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Register(const wchar_t* name, WNDPROC procedure, UINT style) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

HWND Child(const wchar_t* className, const wchar_t* text, HWND parent, int x, int y, int width,
           int height, DWORD extraStyle = WS_VISIBLE, int id = 0) {
  return CreateWindowExW(0, className, text, WS_CHILD | extraStyle, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  buttonBrush.Reset(CreateSolidBrush(kButtonColour));
  const std::wstring decodedText = DecodeSkinPictures();
  if (mainPicture.bitmap != nullptr) {
    mainDc.Reset(CreateCompatibleDC(nullptr));
    SelectObject(mainDc.Get(), mainPicture.bitmap);
  }
  Register(L"DriverTestMain", MainProc, 0);
  Register(L"DriverTestOther", DefWindowProcW, 0);
  Register(L"DriverTestButton", ButtonProc, CS_DBLCLKS);
  Register(L"DriverTestHidden", DefWindowProcW, 0);
  Register(L"DriverTestInner", DefWindowProcW, 0);
  Register(L"DriverTestAsk", AskProc, 0);
  Register(L"DriverTestResult", DefWindowProcW, 0);
  Register(L"DriverTestSave", SaveProc, 0);
  Register(L"DriverTestGdi", GdiProc, 0);
  Register(L"DriverTestImages", DefWindowProcW, 0);

  mainWindow = CreateWindowExW(0, L"DriverTestMain", L"Driver test", WS_POPUP, 100, 80, 800, 575,
                               nullptr, nullptr, instance, nullptr);
  // Below the header band, so a screenshot of the band shows the picture alone.
  Child(L"DriverTestButton", L"idle", mainWindow, 40, 200, 120, 40);
  hiddenWindow = Child(L"DriverTestHidden", L"hidden one", mainWindow, 200, 200, 100, 40, 0);
  Child(L"DriverTestInner", L"inner", hiddenWindow, 5, 5, 50, 20);
  Child(L"Edit", L"", mainWindow, 40, 260, 200, 24, WS_VISIBLE | WS_BORDER, kEditId);
  Child(L"DriverTestAsk", L"ask", mainWindow, 40, 300, 120, 30);
  resultWindow = Child(L"DriverTestResult", L"no answer", mainWindow, 200, 300, 200, 30);
  Child(L"DriverTestGdi", L"brushes 0", mainWindow, 40, 350, 120, 30);
  Child(L"DriverTestSave", L"save", mainWindow, 40, 400, 120, 30);
  imagesWindow = Child(L"DriverTestImages", decodedText.c_str(), mainWindow, 200, 350, 300, 30);
  HWND other = CreateWindowExW(0, L"DriverTestOther", L"Other window", WS_POPUP | WS_VISIBLE, 600,
                               700, 200, 50, nullptr, nullptr, instance, nullptr);
  Child(L"DriverTestButton", L"other", other, 0, 0, 50, 20);
  ShowWindow(mainWindow, SW_SHOW);
  UpdateWindow(mainWindow);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DestroyWindow(other);
  return static_cast<int>(message.wParam);
}
