// MD5 (RFC 1321): the whole-file and section digests of a module file, and the integrity
// check of the built-in trace container.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

using Md5Bytes = std::array<std::uint8_t, 16>;

struct Md5State {
  std::uint32_t chain[4];
  std::uint64_t byteCount;
  std::uint8_t block[64];
  std::uint32_t blockFill;
};

void Md5Reset(Md5State& state);
void Md5Update(Md5State& state, const void* bytes, std::size_t length);
// Finishes the digest; the state must be reset before it is used again.
Md5Bytes Md5Final(Md5State& state);

Md5Bytes Md5Digest(const void* bytes, std::size_t length);

// 32 lower-case hexadecimal digits.
std::u16string Md5Text(const Md5Bytes& digest);

// The additive constants (the integer part of 2^32 * |sin(step + 1)|) and left rotation counts
// of the 64 steps, computed on first use, once per process. The compression function reads the
// constants from here.
struct Md5StepTables {
  std::uint32_t sine[64];
  std::uint8_t shift[64];
};
const Md5StepTables& Md5ComputedTables();

// A rotation count must be an immediate operand to be fast, so the compression function has the
// counts compiled in; these are they, and they must equal the computed ones.
const std::array<std::uint8_t, 64>& Md5CompiledShifts();

}  // namespace velmora
