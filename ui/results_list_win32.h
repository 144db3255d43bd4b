// The results list: a frame with the two-column header ("CustomListView", a child of the main
// window at the configured box) and its scrolling client ("CustomListViewClient", inside the
// frame below the header) that draws one block per Detection. Each block has a name link
// ("MalwareLinkStatic") and a plus/minus box ("PlusMinusButton") of its own, made the first
// time the block comes into view; their window text is the Detection's id in decimal.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace velmora {

// Both windows, their pens and the initial list state. Called once at start-up, after the
// main window.
void CreateResultsList();

// After a cleaning run, on the interface thread: the Detections with these ids have left the
// list, so their windows go; what is still listed may show another state, so the client
// repaints. The scroll position stays; the next paint recomputes the lines.
void ResultsListRemoveDetections(const std::vector<std::uint32_t>& ids);

// The same after taking the first `count` locations off the list in list order, with every
// Detection left without one.
void RemoveCleanedLocations(std::uint32_t count);

// The list's state as the interface sees it, for tests and benchmarks.
struct ResultsListProbe {
  int columnDivider;
  std::uint32_t scrollLine;
  std::uint32_t lastLineIndex;
  std::uint32_t visibleLines;
  std::uint32_t scrollX;
  int contentWidth;
  std::size_t detectionWindows;  // Detections that have their two windows
};
ResultsListProbe ProbeResultsList();

}  // namespace velmora
