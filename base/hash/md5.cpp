// MD5 (RFC 1321).
//
// The compression function is unrolled into its 64 steps so that the four chaining words stay
// in registers, even with the eight general registers of a 32-bit x86; the message words and the
// step constants are read as memory operands, off the chain of dependent operations.
#include "base/hash/md5.h"

#include "base/hash/digest_blocks.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace velmora {
namespace {

using digest_blocks::kBlockSize;

// The rotation counts of the four rounds; each round repeats its four counts four times.
constexpr std::uint8_t kRoundShifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::array<std::uint8_t, 64> kCompiledShifts = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,  //
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,  //
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,  //
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// The message word a step adds: the rounds walk the block with strides 1, 5, 3 and 7.
constexpr unsigned WordIndex(unsigned step) {
  const unsigned i = step % 16;
  switch (step / 16) {
    case 0:
      return i;
    case 1:
      return (5 * i + 1) % 16;
    case 2:
      return (3 * i + 5) % 16;
    default:
      return (7 * i) % 16;
  }
}

inline std::uint32_t LoadLe32(const std::uint8_t* bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) {
    value = (value >> 24) | ((value >> 8) & 0xff00) | ((value << 8) & 0xff0000) | (value << 24);
  }
  return value;
}

// One step, then the roles of the words move on: the new word becomes b, and a takes d's place.
// The mixing functions are written so that as little as possible waits for b, which the step
// before has only just produced; in the second round the two halves of the selection are
// disjoint, so they can be added instead of or-ed and the half without b is ready early.
template <unsigned kStep>
[[gnu::always_inline]] inline void Step(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                        std::uint32_t& d, const std::uint8_t* block,
                                        const std::uint32_t* sine) {
  constexpr int kShift = kCompiledShifts[kStep];
  std::uint32_t sum = a + sine[kStep] + LoadLe32(block + 4 * WordIndex(kStep));
  if constexpr (kStep < 16) {
    sum += ((c ^ d) & b) ^ d;
  } else if constexpr (kStep < 32) {
    sum += (c & ~d) + (b & d);
  } else if constexpr (kStep < 48) {
    sum += b ^ (c ^ d);
  } else {
    sum += c ^ (b | ~d);
  }
  a = d;
  d = c;
  c = b;
  b += std::rotl(sum, kShift);
}

template <std::size_t... kSteps>
[[gnu::always_inline]] inline void AllSteps(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                            std::uint32_t& d, const std::uint8_t* block,
                                            const std::uint32_t* sine,
                                            std::index_sequence<kSteps...>) {
  (Step<kSteps>(a, b, c, d, block, sine), ...);
}

void Compress(std::uint32_t chain[4], const std::uint8_t* blocks, std::size_t count) {
  const std::uint32_t* sine = Md5ComputedTables().sine;
  std::uint32_t a = chain[0];
  std::uint32_t b = chain[1];
  std::uint32_t c = chain[2];
  std::uint32_t d = chain[3];
  for (; count != 0; --count, blocks += kBlockSize) {
    const std::uint32_t a0 = a;
    const std::uint32_t b0 = b;
    const std::uint32_t c0 = c;
    const std::uint32_t d0 = d;
    AllSteps(a, b, c, d, blocks, sine, std::make_index_sequence<64>());
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  chain[0] = a;
  chain[1] = b;
  chain[2] = c;
  chain[3] = d;
}

}  // namespace

const Md5StepTables& Md5ComputedTables() {
  static const Md5StepTables tables = [] {
    Md5StepTables computed{};
    for (unsigned i = 0; i < 64; ++i) {
      // The nearest integer is never closer than 0.015 to these products, so the accuracy of
      // the platform's sine cannot change the result.
      const double scaled = std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0;
      computed.sine[i] = static_cast<std::uint32_t>(std::floor(scaled));
      computed.shift[i] = kRoundShifts[i / 16][i % 4];
    }
    return computed;
  }();
  return tables;
}

const std::array<std::uint8_t, 64>& Md5CompiledShifts() { return kCompiledShifts; }

void Md5Reset(Md5State& state) {
  state.chain[0] = 0x67452301;
  state.chain[1] = 0xefcdab89;
  state.chain[2] = 0x98badcfe;
  state.chain[3] = 0x10325476;
  state.byteCount = 0;
  state.blockFill = 0;
}

void Md5Update(Md5State& state, const void* bytes, std::size_t length) {
  digest_blocks::Update(state, bytes, length, Compress);
}

Md5Bytes Md5Final(Md5State& state) {
  digest_blocks::Pad(state, digest_blocks::LengthOrder::kLittleEndian, Compress);

  Md5Bytes digest;
  for (unsigned i = 0; i < 16; ++i) {
    digest[i] = static_cast<std::uint8_t>(state.chain[i / 4] >> (8 * (i % 4)));
  }
  return digest;
}

Md5Bytes Md5Digest(const void* bytes, std::size_t length) {
  Md5State state;
  Md5Reset(state);
  Md5Update(state, bytes, length);
  return Md5Final(state);
}

std::u16string Md5Text(const Md5Bytes& digest) {
  return digest_blocks::HexText(digest.data(), digest.size(), u"0123456789abcdef");
}

}  // namespace velmora
