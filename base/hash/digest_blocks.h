// What MD5 and SHA-1 share: 64-byte blocks buffered across updates, the final padding (a
// 0x80 byte, zeros, and the message length in bits in the last eight bytes) and the
// hexadecimal text of a digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace velmora::digest_blocks {

inline constexpr std::size_t kBlockSize = 64;

// `compress(chain, blocks, count)` processes whole blocks; full blocks of the input are
// handed over where they lie, only partial ones are copied.
template <typename State, typename Compress>
void Update(State& state, const void* bytes, std::size_t length, Compress compress) {
  if (length == 0) return;
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  state.byteCount += length;
  if (state.blockFill != 0) {
    const std::size_t room = kBlockSize - state.blockFill;
    if (length < room) {
      std::memcpy(state.block + state.blockFill, in, length);
      state.blockFill += static_cast<std::uint32_t>(length);
      return;
    }
    std::memcpy(state.block + state.blockFill, in, room);
    compress(state.chain, state.block, 1);
    in += room;
    length -= room;
    state.blockFill = 0;
  }
  const std::size_t fullBlocks = length / kBlockSize;
  if (fullBlocks != 0) {
    compress(state.chain, in, fullBlocks);
    in += fullBlocks * kBlockSize;
    length -= fullBlocks * kBlockSize;
  }
  if (length != 0) {
    std::memcpy(state.block, in, length);
    state.blockFill = static_cast<std::uint32_t>(length);
  }
}

enum class LengthOrder { kLittleEndian, kBigEndian };

// Pads and compresses the last block or two; the chaining values then hold the digest.
template <typename State, typename Compress>
void Pad(State& state, LengthOrder order, Compress compress) {
  // The length in bits, modulo 2^64.
  const std::uint64_t bitCount = state.byteCount * 8;
  std::uint32_t fill = state.blockFill;
  state.block[fill++] = 0x80;
  if (fill > kBlockSize - 8) {
    std::memset(state.block + fill, 0, kBlockSize - fill);
    compress(state.chain, state.block, 1);
    fill = 0;
  }
  std::memset(state.block + fill, 0, kBlockSize - 8 - fill);
  for (unsigned i = 0; i < 8; ++i) {
    const std::size_t at =
        order == LengthOrder::kLittleEndian ? kBlockSize - 8 + i : kBlockSize - 1 - i;
    state.block[at] = static_cast<std::uint8_t>(bitCount >> (8 * i));
  }
  compress(state.chain, state.block, 1);
}

// Two digits per byte with a leading zero; `digits` gives the case.
inline std::u16string HexText(const std::uint8_t* bytes, std::size_t size, const char16_t* digits) {
  std::u16string text(2 * size, u'0');
  for (std::size_t i = 0; i < size; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace velmora::digest_blocks
