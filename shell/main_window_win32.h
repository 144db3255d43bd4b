// The one top-level window: borderless, skinned, dragged by any background point. It paints
// only the main image; every other element is a control of its own (ui/).
#pragma once

#include <windows.h>

#include "shell/window_placement.h"

namespace velmora {

inline constexpr wchar_t kMainWindowClass[] = L"Pelloquin";

// The window, once created; owner of every prompt and parent of every control. Null before.
HWND MainWindowHandle();

// The brushes made once at start-up: the scanning texts clear their background with the
// white one, the results list's client has the list background one.
void CreateShellBrushes();
HBRUSH WhiteBrush();
HBRUSH ListBackgroundBrush();

bool RegisterMainWindowClass(HINSTANCE instance);
// WS_POPUP, 800 by 575 at `origin`, titled with the window title text.
HWND CreateMainWindow(HINSTANCE instance, WindowOrigin origin);

// Where the window goes on this desktop.
WindowOrigin MainWindowOrigin();

}  // namespace velmora
