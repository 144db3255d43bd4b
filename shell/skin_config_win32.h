// The process-wide skin configuration, read from the executable's CONFIG resource.
#pragma once

#include <windows.h>

#include "shell/skin_config.h"

namespace velmora {

// Filled by LoadSkinConfig, constant afterwards (the exit page keeps its own copy of the
// preselected option), read from any thread.
const SkinConfig& SharedSkinConfig();

// Reads IDR_CONFIG of `module` (null: the executable) once at start, after the interface
// language is chosen; the last-update text is formatted for that language. A missing
// resource leaves every default.
void LoadSkinConfig(HMODULE module = nullptr);

}  // namespace velmora
