// Text resources of a module (the skin configuration and the string tables) as Utf16Text:
// a private copy of the resource bytes, bounded by the resource size.
#pragma once

#include <windows.h>

#include "base/utf16_text.h"

namespace velmora {

// Empty when the module has no such resource.
Utf16Text LoadTextResource(HMODULE module, const wchar_t* type, const wchar_t* name);

}  // namespace velmora
