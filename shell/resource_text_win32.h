// Text resources of a module (the skin configuration and the string tables) as ConfigText:
// a private copy of the resource bytes, bounded by the resource size.
#pragma once

#include <windows.h>

#include "shell/config_reader.h"

namespace velmora {

// Empty when the module has no such resource.
ConfigText LoadTextResource(HMODULE module, const wchar_t* type, const wchar_t* name);

}  // namespace velmora
