// The pages of the window on the real controls: the start page's controls, the scan start,
// the results page, the exit page and its actions.
#pragma once

#include <cstdint>

#include "ui/pages.h"

namespace velmora {

// Start-up: ExitChoice 1 and no exit page yet, before the configuration is read; then
// ExitChoice takes the configured preselection.
void ResetNavigation();
void TakeConfiguredExitChoice();

// The controls of the start page, in creation order; CurrentPage becomes 1.
void CreateStartPageControls();

Page CurrentPage();
std::int32_t ExitChoice();

// Called by the indicator when it paints 100: opens the results page once.
void ShowResultsPage();

}  // namespace velmora
