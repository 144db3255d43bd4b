// Diagnostic lines on the standard output stream: silent in normal use (the windowed
// program shows no console), visible to whoever runs the program from a shell.
#pragma once

#include <string_view>

namespace velmora {

// Writes the text and a line end, then flushes.
void WriteDiagnosticLine(std::u16string_view text);

// Writes a label and a number, such as "trace records: 60000".
void WriteDiagnosticCount(std::u16string_view label, unsigned long long count);

}  // namespace velmora
