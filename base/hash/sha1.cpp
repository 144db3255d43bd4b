// SHA-1 (FIPS 180-4): the block buffering, the padding, the portable compression function and
// the choice between it and the SHA-NI one.
#include "base/hash/sha1.h"

#include <bit>
#include <cstring>
#include <utility>

#include "base/hash/digest_blocks.h"
#include "base/hash/sha1_internal.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace velmora {
namespace {

using digest_blocks::kBlockSize;

inline std::uint32_t LoadBe32(const std::uint8_t* bytes) {
  // Building the word by shifts makes the result independent of the processor's byte order and of
  // the block's alignment.
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// One round, then the roles of the words move on. The schedule keeps only the last sixteen
// words, in a ring indexed by round number modulo 16.
template <unsigned kRound>
[[gnu::always_inline]] inline void Round(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                         std::uint32_t& d, std::uint32_t& e,
                                         std::uint32_t (&schedule)[16], const std::uint8_t* block) {
  std::uint32_t word;
  if constexpr (kRound < 16) {
    word = LoadBe32(block + 4 * kRound);
  } else {
    // Modulo 16, the offsets 13, 8, 2 and 0 reach the words of 3, 8, 14 and 16 rounds ago: round
    // 16 reads slots 13, 8, 2 and 0.
    word = std::rotl(schedule[(kRound + 13) % 16] ^ schedule[(kRound + 8) % 16] ^
                         schedule[(kRound + 2) % 16] ^ schedule[kRound % 16],
                     1);
  }
  // This replaces the word of 16 rounds ago, so it has to follow the read above. The first sixteen
  // rounds fill the whole ring, so nothing of an earlier block is used.
  schedule[kRound % 16] = word;

  std::uint32_t mixed;
  if constexpr (kRound < 20) {
    // Takes the bit of c where b has a 1 and the bit of d where it has a 0.
    mixed = (((c ^ d) & b) ^ d) + 0x5a827999;
  } else if constexpr (kRound < 40) {
    mixed = (b ^ c ^ d) + 0x6ed9eba1;
  } else if constexpr (kRound < 60) {
    // The majority: the two terms never have a bit in common, so they can be added.
    mixed = (b & c) + (d & (b ^ c)) + 0x8f1bbcdc;
  } else {
    mixed = (b ^ c ^ d) + 0xca62c1d6;
  }
  const std::uint32_t next = std::rotl(a, 5) + mixed + e + word;
  // The sum above needs the old a and e, and each word is copied on before it is overwritten, so
  // this order matters.
  e = d;
  d = c;
  c = std::rotl(b, 30);
  b = a;
  a = next;
}

// The comma fold runs the rounds strictly in ascending order, which the schedule and the working
// words depend on.
template <std::size_t... kRounds>
[[gnu::always_inline]] inline void AllRounds(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                             std::uint32_t& d, std::uint32_t& e,
                                             std::uint32_t (&schedule)[16],
                                             const std::uint8_t* block,
                                             std::index_sequence<kRounds...>) {
  (Round<kRounds>(a, b, c, d, e, schedule, block), ...);
}

#if defined(__i386__) || defined(__x86_64__)
Sha1Compressor PickCompressor() {
  return Sha1CpuHasShaNi() ? Sha1CompressShaNi : Sha1CompressPortable;
}
#else
Sha1Compressor PickCompressor() { return Sha1CompressPortable; }
#endif

}  // namespace

// The chaining words stay in locals across all blocks and are stored once at the end; a count of 0
// leaves the chain as it was.
void Sha1CompressPortable(std::uint32_t chain[5], const std::uint8_t* blocks, std::size_t count) {
  std::uint32_t a = chain[0];
  std::uint32_t b = chain[1];
  std::uint32_t c = chain[2];
  std::uint32_t d = chain[3];
  std::uint32_t e = chain[4];
  std::uint32_t schedule[16];
  for (; count != 0; --count, blocks += kBlockSize) {
    // The values from before the block are added back after its 80 rounds, modulo 2^32, and the
    // sums are the input of the next block.
    const std::uint32_t a0 = a;
    const std::uint32_t b0 = b;
    const std::uint32_t c0 = c;
    const std::uint32_t d0 = d;
    const std::uint32_t e0 = e;
    AllRounds(a, b, c, d, e, schedule, blocks, std::make_index_sequence<80>());
    a += a0;
    b += b0;
    c += c0;
    d += d0;
    e += e0;
  }
  chain[0] = a;
  chain[1] = b;
  chain[2] = c;
  chain[3] = d;
  chain[4] = e;
}

#if defined(__i386__) || defined(__x86_64__)
bool Sha1CpuHasShaNi() {
  // The SHA bit alone is not enough: the SHA-NI code also shuffles bytes, which needs SSSE3, and
  // extracts a lane, which needs SSE4.1.
  constexpr unsigned kSsse3 = 1u << 9;           // leaf 1, ECX
  constexpr unsigned kSse41 = 1u << 19;          // leaf 1, ECX
  constexpr unsigned kShaExtensions = 1u << 29;  // leaf 7 sub-leaf 0, EBX
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  // A result of 0 means the processor does not offer that leaf, and the answer is then the
  // portable path.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ecx & kSsse3) == 0 || (ecx & kSse41) == 0) return false;
  // This query overwrites ecx, so the leaf 1 bits have to be tested before it.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & kShaExtensions) != 0;
}
#endif

Sha1Compressor Sha1SelectedCompressor() {
  // The processor is queried on the first call only; initialization of a local static is
  // thread-safe, so concurrent first calls are fine.
  static const Sha1Compressor selected = PickCompressor();
  return selected;
}

// Must run before the first update, since Sha1State has no initializers. The block buffer can stay
// unset because only its first blockFill bytes count as data.
void Sha1Reset(Sha1State& state) {
  state.chain[0] = 0x67452301;
  state.chain[1] = 0xefcdab89;
  state.chain[2] = 0x98badcfe;
  state.chain[3] = 0x10325476;
  state.chain[4] = 0xc3d2e1f0;
  state.byteCount = 0;
  state.blockFill = 0;
}

// Both compressors read and write the chain in the same layout, so the state does not depend on
// which one is passed.
void Sha1UpdateWith(Sha1State& state, const void* bytes, std::size_t length,
                    Sha1Compressor compress) {
  digest_blocks::Update(state, bytes, length, compress);
}

Sha1Bytes Sha1FinalWith(Sha1State& state, Sha1Compressor compress) {
  digest_blocks::Pad(state, digest_blocks::LengthOrder::kBigEndian, compress);

  Sha1Bytes digest;
  for (unsigned i = 0; i < 20; ++i) {
    // Each word gives its highest byte first: byte 5 is chain[1] shifted right by 16.
    digest[i] = static_cast<std::uint8_t>(state.chain[i / 4] >> (24 - 8 * (i % 4)));
  }
  return digest;
}

void Sha1Update(Sha1State& state, const void* bytes, std::size_t length) {
  Sha1UpdateWith(state, bytes, length, Sha1SelectedCompressor());
}

Sha1Bytes Sha1Final(Sha1State& state) { return Sha1FinalWith(state, Sha1SelectedCompressor()); }

Sha1Bytes Sha1Digest(const void* bytes, std::size_t length) {
  Sha1State state;
  Sha1Reset(state);
  Sha1Update(state, bytes, length);
  return Sha1Final(state);
}

std::u16string Sha1Text(const Sha1Bytes& digest) {
  return digest_blocks::HexText(digest.data(), digest.size(), u"0123456789ABCDEF");
}

}  // namespace velmora
