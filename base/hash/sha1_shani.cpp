// SHA-1 compression with the x86 SHA extensions. This file alone is compiled for SHA and
// SSE4.1; it is only called once Sha1CpuHasShaNi has said the processor has them.
//
// The instructions keep A, B, C and D in one register with A in the top lane, and take four
// message words at a time with the first word in the top lane, E added to it. Each group of
// four rounds gets its E from the A the group before began with (sha1nexte), and the message
// words of group g from the four groups before it (sha1msg1, a xor, sha1msg2).
#include <immintrin.h>

#include <utility>

#include "base/hash/sha1_internal.h"

namespace velmora {
namespace {

template <int kGroup>
[[gnu::always_inline]] inline void Group(__m128i& abcd, __m128i& groupStart, __m128i (&words)[4]) {
  if constexpr (kGroup >= 4) {
    // The ring holds groups g-4 .. g-1; the oldest slot takes group g.
    __m128i& slot = words[kGroup % 4];
    slot = _mm_sha1msg2_epu32(
        _mm_xor_si128(_mm_sha1msg1_epu32(slot, words[(kGroup + 1) % 4]), words[(kGroup + 2) % 4]),
        words[(kGroup + 3) % 4]);
  }
  const __m128i withE = _mm_sha1nexte_epu32(groupStart, words[kGroup % 4]);
  groupStart = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, withE, kGroup / 5);
}

template <std::size_t... kGroups>
[[gnu::always_inline]] inline void LaterGroups(__m128i& abcd, __m128i& groupStart,
                                               __m128i (&words)[4],
                                               std::index_sequence<kGroups...>) {
  (Group<static_cast<int>(kGroups + 1)>(abcd, groupStart, words), ...);
}

inline __m128i LoadWords(const std::uint8_t* bytes, __m128i byteReverse) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), byteReverse);
}

}  // namespace

void Sha1CompressShaNi(std::uint32_t chain[5], const std::uint8_t* blocks, std::size_t count) {
  // Reverses all sixteen bytes: big-endian words, the first one in the top lane.
  const __m128i byteReverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)), 0x1b);
  __m128i e = _mm_set_epi32(static_cast<int>(chain[4]), 0, 0, 0);
  for (; count != 0; --count, blocks += 64) {
    const __m128i abcdBefore = abcd;
    const __m128i eBefore = e;
    __m128i words[4] = {LoadWords(blocks, byteReverse), LoadWords(blocks + 16, byteReverse),
                        LoadWords(blocks + 32, byteReverse), LoadWords(blocks + 48, byteReverse)};
    __m128i groupStart = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e, words[0]), 0);
    LaterGroups(abcd, groupStart, words, std::make_index_sequence<19>());
    // After the last group, E is the rotated A that group began with.
    e = _mm_sha1nexte_epu32(groupStart, eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), _mm_shuffle_epi32(abcd, 0x1b));
  chain[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

}  // namespace velmora
