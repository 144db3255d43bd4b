// Builds TRACE_SIGNATURES containers: used by the packer and by tests that need containers
// of their own.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

// Packs a raw record text (the bytes before the final NUL, which is added here) into a
// container with the seven blocks of the shipped format, each a zlib stream at maximum
// compression. Empty on a compression failure.
std::vector<std::uint8_t> BuildTraceContainer(const std::vector<std::uint8_t>& recordText);

// Writes the MD5 over block 0's offset to the end into the header, after a test has changed
// the container's blocks.
void SealTraceContainer(std::vector<std::uint8_t>& container);

}  // namespace velmora
