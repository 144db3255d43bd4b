// The frame and the client of the results list. The list's rows come with the list itself;
// until then the frame draws its edge and the client shows its background colour.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace velmora {

// Both windows, at the configured box (the client inside the one-pixel edge).
void CreateResultsList();

// After a cleaning run: the Detections with these ids have left the list, and what is still
// listed may show another state.
void ResultsListRemoveDetections(const std::vector<std::uint32_t>& ids);

}  // namespace velmora
