// The frame and the client of the results list. The list's rows come with the list itself;
// until then the frame draws its edge and the client shows its background colour.
#pragma once

#include <windows.h>

namespace velmora {

// Both windows, at the configured box (the client inside the one-pixel edge).
void CreateResultsList();

}  // namespace velmora
