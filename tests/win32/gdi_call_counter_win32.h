// Counts the calls this process's own code makes to the functions that create GDI objects or
// device contexts, by pointing the executable's import table entries at counting wrappers.
// Calls made inside the system's DLLs are not counted: this watches what our code asks for.
// (Wine reports no GetGuiResources counts, so a paint that makes an object is caught here.)
#pragma once

#include <string>
#include <vector>

namespace velmora {

// Installs the wrappers once; returns false when an import could not be redirected.
bool InstallGdiCallCounter();
// Calls since the last reset, by function name ("CreateSolidBrush 3"); empty when none.
std::vector<std::string> CountedGdiCalls();
void ResetGdiCallCounter();

}  // namespace velmora
