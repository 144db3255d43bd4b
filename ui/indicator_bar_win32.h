// The progress indicator: the empty picture, the full picture over the done part, and the
// percentage. At 90 (all files reported, the online lookup running) a one-second timer
// creeps the value up to 99; painting 100 opens the results page.
#pragma once

#include <windows.h>

namespace velmora {

// Created hidden, at its configured point, as large as the empty indicator picture.
HWND CreateIndicatorBar();

}  // namespace velmora
