/*
 * Keeps the window's own record of the focused control and applies the keyboard rules to the real
 * windows. HandleWindowKey drops a focus that is no longer shown, builds the context, asks
 * KeyActionFor for the action, then moves the mark, simulates a click or scrolls the list. Moving
 * the focus only changes the record and invalidates both controls; their paint code then calls
 * DrawFocusMark, which compares the window with the record. The system's input focus is not
 * changed here.
 */
#include "ui/keyboard_focus_win32.h"

#include <algorithm>
#include <optional>

#include "base/unique_handle_win32.h"
#include "shell/main_window_win32.h"
#include "ui/control_win32.h"
#include "ui/keyboard.h"
#include "ui/pages_win32.h"
#include "ui/results_list_win32.h"

namespace velmora {

namespace {

struct KeyboardState {
  HWND focused = nullptr;
  UniquePen pen;
};

KeyboardState& Keyboard() {
  static KeyboardState state;
  return state;
}

constexpr UiControl kOptionLabels[] = {UiControl::kRadio1Static, UiControl::kRadio2Static,
                                       UiControl::kRadio3Static, UiControl::kRadio4Static};

// IsWindowVisible also asks the parents, so a control on a hidden page does not count as shown.
bool Shown(HWND window) { return window != nullptr && IsWindowVisible(window); }

// The page's stops in Tab order: what it shows of kFocusOrder, the list's blocks in view
// in their place.
std::vector<HWND> FocusStops() {
  std::vector<HWND> stops;
  for (UiControl control : kFocusOrder) {
    HWND window = ControlWindow(control);
    if (!Shown(window)) continue;
    if (control == UiControl::kCustomListViewClient) {
      AppendResultsListFocusStops(stops);
    } else {
      stops.push_back(window);
    }
  }
  return stops;
}

// A control's mark is part of what it paints: the control and what lies under it (a text
// label stands on its parent's background) paint again.
void Repaint(HWND window) {
  if (window == nullptr) return;
  HWND parent = GetParent(window);
  if (parent == nullptr) return;
  RECT rect;
  GetWindowRect(window, &rect);
  // GetWindowRect gives screen coordinates, while RedrawWindow wants the parent's; the two points
  // are the rectangle's corners.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  RedrawWindow(parent, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void FocusOn(HWND window) {
  KeyboardState& keyboard = Keyboard();
  if (keyboard.focused == window) return;
  HWND before = keyboard.focused;
  // Recorded before the repaints, so that the old control paints without its mark and the new one
  // with it.
  keyboard.focused = window;
  if (Shown(before)) Repaint(before);
  Repaint(window);
}

void MoveFocus(bool backwards) {
  const std::vector<HWND> stops = FocusStops();
  std::optional<std::size_t> current;
  // A focused window that is not among the stops, such as a list entry scrolled out of view,
  // leaves `current` empty, and the walk starts again from an end.
  const auto found = std::find(stops.begin(), stops.end(), Keyboard().focused);
  if (found != stops.end()) current = static_cast<std::size_t>(found - stops.begin());
  const std::optional<std::size_t> next = NextFocusStop(stops.size(), current, backwards);
  if (next) FocusOn(stops[*next]);
}

// What a click does: the press and the release at the control's middle, as the mouse sends
// them (every control acts on one of the two and ignores the other).
void Click(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
  // SendMessageW returns only after the control has handled the message, so the page may already
  // have changed when Click returns.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, middle);
  SendMessageW(window, WM_LBUTTONUP, 0, middle);
}

std::optional<std::size_t> FocusedOption() {
  for (std::size_t i = 0; i < 4; ++i) {
    if (Keyboard().focused != nullptr && Keyboard().focused == ControlWindow(kOptionLabels[i]))
      return i;
  }
  return std::nullopt;
}

}  // namespace

void CreateFocusMarkPen() { Keyboard().pen.Reset(CreatePen(PS_DOT, 1, RGB(51, 51, 51))); }

HWND KeyboardFocus() { return Keyboard().focused; }

bool HandleWindowKey(const MSG& message) {
  // Key presses with Alt held arrive as WM_SYSKEYDOWN and pass by untouched.
  if (message.message != WM_KEYDOWN) return false;
  HWND main = MainWindowHandle();
  if (main == nullptr || (message.hwnd != main && !IsChild(main, message.hwnd))) return false;
  KeyboardState& keyboard = Keyboard();
  // A control that went with its page has no focus any more.
  if (keyboard.focused != nullptr && !Shown(keyboard.focused)) keyboard.focused = nullptr;
  const KeyContext context = {CurrentPage(), Shown(ControlWindow(UiControl::kCustomListView)),
                              FocusedOption().has_value()};
  const KeyAction action =
      KeyActionFor(static_cast<std::uint32_t>(message.wParam), GetKeyState(VK_SHIFT) < 0, context);
  switch (action) {
    case KeyAction::kNone:
      return false;
    case KeyAction::kFocusNext:
    case KeyAction::kFocusPrevious:
      MoveFocus(action == KeyAction::kFocusPrevious);
      return true;
    case KeyAction::kActivate:
      if (keyboard.focused != nullptr) Click(keyboard.focused);
      // The click may have hidden the control or its page, so the focus is checked again.
      if (keyboard.focused != nullptr && !Shown(keyboard.focused)) keyboard.focused = nullptr;
      return true;
    case KeyAction::kBack: {
      HWND back = ControlWindow(UiControl::kPreviousButton);
      if (Shown(back)) Click(back);
      return true;
    }
    case KeyAction::kOptionPrevious:
    case KeyAction::kOptionNext: {
      // Holds a value here: option actions come only from a context whose optionFocused was set
      // from this same call.
      const std::size_t option = *FocusedOption();
      // Adding 3 modulo 4 steps back without going below zero: from option 0 to 3, from 2 to 1.
      const std::size_t next =
          action == KeyAction::kOptionNext ? (option + 1) % 4 : (option + 3) % 4;
      HWND label = ControlWindow(kOptionLabels[next]);
      // The key counts as handled even when the neighbour is hidden, and the focus stays.
      if (!Shown(label)) return true;
      FocusOn(label);
      Click(label);
      return true;
    }
    default:
      ResultsListKeyScroll(action);
      return true;
  }
}

void DrawFocusMark(HDC dc, HWND window, RECT rect) {
  KeyboardState& keyboard = Keyboard();
  // Until CreateFocusMarkPen has run there is no pen and no mark.
  if (window == nullptr || keyboard.focused != window || !keyboard.pen) return;
  const HGDIOBJ pen = SelectObject(dc, keyboard.pen.Get());
  // The hollow brush leaves the inside of the frame as the control painted it.
  const HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  // The caller's brush and pen go back, so that the shared pen does not stay selected in a DC
  // about to be released.
  SelectObject(dc, brush);
  SelectObject(dc, pen);
}

RECT TextMarkRect(HDC dc, const wchar_t* text, int length, RECT box, UINT flags) {
  RECT measured = box;
  // DT_CALCRECT measures without drawing. It gives the size only, so the alignment is worked out
  // below.
  DrawTextW(dc, text, length, &measured, (flags & ~(DT_END_ELLIPSIS)) | DT_CALCRECT);
  const LONG width = std::min(measured.right - measured.left, box.right - box.left);
  const LONG height = std::min(measured.bottom - measured.top, box.bottom - box.top);
  RECT rect = {box.left, box.top, box.left + width, box.top + height};
  if (flags & DT_RIGHT) {
    rect.left = box.right - width;
  } else if (flags & DT_CENTER) {
    // A text 40 wide in a box from 0 to 100 starts at 30 when centred and, by the branch above, at
    // 60 when right-aligned.
    rect.left = box.left + (box.right - box.left - width) / 2;
  }
  rect.right = rect.left + width;
  if (flags & DT_VCENTER) {
    rect.top = box.top + (box.bottom - box.top - height) / 2;
    rect.bottom = rect.top + height;
  }
  InflateRect(&rect, 1, 1);
  // A text as wide as the box would otherwise have its frame outside it, where it is clipped.
  IntersectRect(&rect, &rect, &box);
  return rect;
}

}  // namespace velmora
