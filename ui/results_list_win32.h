// The results list: a frame with the two-column header ("CustomListView", a child of the main
// window at the configured box) and its scrolling client ("CustomListViewClient", inside the
// frame below the header) that draws one block per Detection. Each block has a name link
// ("MalwareLinkStatic") and a plus/minus box ("PlusMinusButton") of its own, made the first
// time the block comes into view; their window text is the Detection's id in decimal.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ui/keyboard.h"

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

// The keyboard's stops in the list: each block in view, in list order, with its name link
// and then its plus/minus box.
void AppendResultsListFocusStops(std::vector<HWND>& stops);

// A list key (the kList... actions): the view moves by a line, a page, to the top or the last
// page, or sideways by a step as the scroll bar's arrows move it.
void ResultsListKeyScroll(KeyAction action);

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
