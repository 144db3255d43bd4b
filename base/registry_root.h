// The registry roots that trace records and the cleaner name, and the two views of a 64-bit
// registry.
#pragma once

#include <cstdint>

namespace velmora {

enum class RegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig };

// The registry view a call addresses, as the access flags that select it.
enum class RegistryView : std::uint32_t { k32 = 0x200, k64 = 0x100 };

}  // namespace velmora
