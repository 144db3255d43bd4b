// The longest text the program keeps whole: a longer path or name is skipped, never cut, where
// a cut text would name another location.
#pragma once

#include <cstddef>

namespace velmora {

// Paths, names and short texts hold at most 259 characters.
inline constexpr std::size_t kMaxTextLength = 259;

}  // namespace velmora
