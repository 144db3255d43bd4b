// The executable's file version as text ("1.0.0.0"), for the log.
#pragma once

#include <string>

namespace velmora {

// Built once at start-up from the fixed version block of the executable (or of the file at
// `path`): "%d.%d.%d.%d" of the four 16-bit parts; empty when it has none.
void BuildProgramVersionText(const wchar_t* path = nullptr);
const std::u16string& ProgramVersionText();

}  // namespace velmora
