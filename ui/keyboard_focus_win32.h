// Keyboard operation of the window: Tab and Shift+Tab walk the page's buttons, links, check
// box and options (ui/keyboard.h gives the order), Enter and Space do what a click on the
// focused control does, Escape on the exit page goes back, and the arrows, Page Up/Down, Home
// and End scroll the results list. The focused control paints its own mark, a dotted frame
// in a pen made at start-up. Nothing is focused until the first Tab, and the mouse works as
// it always did.
#pragma once

#include <windows.h>

#include <vector>

namespace velmora {

// The pen of the focus mark. Called once at start-up, with the other brushes.
void CreateFocusMarkPen();

// Called by the message loop for every message before it is translated: true when it was a
// key for the main window that the window acted on (it is then not dispatched).
bool HandleWindowKey(const MSG& message);

// The control that has the keyboard focus; null when none has (before the first Tab, or once
// the focused control went with its page).
HWND KeyboardFocus();

// Paints the focus mark around `rect` when `window` has the focus; nothing otherwise. Call at
// the end of the control's paint; it makes no GDI object.
void DrawFocusMark(HDC dc, HWND window, RECT rect);

// The rectangle of a text as DrawTextW places it in `box` with `flags` (single line), grown
// by a pixel and kept inside the box: where a label's mark goes. The label's font is selected.
RECT TextMarkRect(HDC dc, const wchar_t* text, int length, RECT box, UINT flags);

}  // namespace velmora
