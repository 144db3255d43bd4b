// The executable's file version as text ("1.0.0.0"), for the log.
#pragma once

#include <string>

namespace velmora {

// Built once at start-up from the fixed version block; empty when the executable has none.
void BuildProgramVersionText();
const std::u16string& ProgramVersionText();

}  // namespace velmora
