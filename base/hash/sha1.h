// SHA-1 (FIPS 180): the whole-file digest of a module file and the certificate key digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

using Sha1Bytes = std::array<std::uint8_t, 20>;

struct Sha1State {
  std::uint32_t chain[5];
  std::uint64_t byteCount;
  std::uint8_t block[64];
  std::uint32_t blockFill;
};

void Sha1Reset(Sha1State& state);
void Sha1Update(Sha1State& state, const void* bytes, std::size_t length);
// Finishes the digest; the state must be reset before it is used again.
Sha1Bytes Sha1Final(Sha1State& state);

Sha1Bytes Sha1Digest(const void* bytes, std::size_t length);

// 40 upper-case hexadecimal digits.
std::u16string Sha1Text(const Sha1Bytes& digest);

}  // namespace velmora
