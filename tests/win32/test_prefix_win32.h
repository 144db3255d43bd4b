// Which of the two test prefixes a Windows test runs in, for expectations that differ
// between them: the harness names it (VELMORA_WINE_PREFIX, from run_in_prefix.sh), the
// platform confirms it (TestPrefix.IsTheOneTheHarnessNamed).
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace velmora {

enum class TestPrefix {
  k64Bit,  // 64-bit Windows: this 32-bit program runs under WOW64 beside 64-bit processes
  k32Bit,  // 32-bit Windows: one registry view, every process 32-bit
};

inline TestPrefix CurrentTestPrefix() {
  const char* bits = std::getenv("VELMORA_WINE_PREFIX");
  return bits != nullptr && std::strcmp(bits, "32") == 0 ? TestPrefix::k32Bit : TestPrefix::k64Bit;
}

// What the platform says: a 32-bit process on 64-bit Windows runs under WOW64.
inline TestPrefix PlatformTestPrefix() {
  BOOL wow64 = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &wow64)) return TestPrefix::k32Bit;
  return wow64 ? TestPrefix::k64Bit : TestPrefix::k32Bit;
}

// The row of a table keyed by the prefix (each row has a `prefix` member).
template <typename Row, std::size_t kCount>
const Row& ForThisPrefix(const Row (&rows)[kCount]) {
  for (const Row& row : rows) {
    if (row.prefix == CurrentTestPrefix()) return row;
  }
  return rows[0];
}

}  // namespace velmora
