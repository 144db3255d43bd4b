// The two SHA-1 compression functions and the update/finish steps with a chosen one, so that
// tests can run either path whatever the processor would pick.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/hash/sha1.h"

namespace velmora {

// Compresses `count` consecutive 64-byte blocks into the five chaining words.
using Sha1Compressor = void (*)(std::uint32_t chain[5], const std::uint8_t* blocks,
                                std::size_t count);

void Sha1CompressPortable(std::uint32_t chain[5], const std::uint8_t* blocks, std::size_t count);

#if defined(__i386__) || defined(__x86_64__)
// Needs the SHA extensions, SSSE3 and SSE4.1; see Sha1CpuHasShaNi.
void Sha1CompressShaNi(std::uint32_t chain[5], const std::uint8_t* blocks, std::size_t count);
bool Sha1CpuHasShaNi();
#endif

// The compressor Sha1Update and Sha1Final use: the SHA-NI one where the processor has it.
Sha1Compressor Sha1SelectedCompressor();

void Sha1UpdateWith(Sha1State& state, const void* bytes, std::size_t length,
                    Sha1Compressor compress);
Sha1Bytes Sha1FinalWith(Sha1State& state, Sha1Compressor compress);

}  // namespace velmora
