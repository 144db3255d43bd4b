// What became of one detected location when it was cleaned: the cleaner decides it, the log
// and the report tell it.
#pragma once

#include <cstdint>

namespace velmora {

// What became of one location.
enum class RemovalOutcome : std::uint32_t {
  kRemoved,    // gone now
  kScheduled,  // in use: deleted when Windows starts next
  kLeft,       // still there: it could not be removed
  kProtected,  // a part of Windows or the scanner itself: never touched
};

// Removed and scheduled locations leave the list; the others stay listed.
inline bool CountsAsRemoved(RemovalOutcome outcome) {
  return outcome == RemovalOutcome::kRemoved || outcome == RemovalOutcome::kScheduled;
}

}  // namespace velmora
