// Wide diagnostic lines through the C runtime's standard output.
#include "base/diagnostics_win32.h"

#include <cstdio>
#include <string>

#include "base/wide_text_win32.h"

namespace velmora {

void WriteDiagnosticLine(std::u16string_view text) {
  const std::wstring line = ToWide(text) + L"\n";
  std::fputws(line.c_str(), stdout);
  std::fflush(stdout);
}

void WriteDiagnosticCount(std::u16string_view label, unsigned long long count) {
  WriteDiagnosticLine(std::u16string(label) + ToUtf16(std::to_wstring(count)));
}

}  // namespace velmora
