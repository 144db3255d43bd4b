// The TRACE_SIGNATURES container: a 136-byte header, then zlib blocks. All integers are
// unsigned 32-bit little-endian, offsets from the start of the container.
//
//   0   magic "TRVN"
//   4   header size (136)                      carried, not read
//   8   MD5 of the bytes from block 0's offset to the end
//   24  record count (CR LF line ends)          carried, not read
//   28  24 reserved zero bytes
//   52  block table: 7 entries of {offset, compressed size, inflated size}
//   136 the blocks; block 5 is the record text, the others are carried for the format's sake
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

inline constexpr std::size_t kTraceHeaderSize = 136;
inline constexpr std::size_t kTraceMagicOffset = 0;
inline constexpr std::size_t kTraceHeaderSizeOffset = 4;
inline constexpr std::size_t kTraceDigestOffset = 8;
inline constexpr std::size_t kTraceRecordCountOffset = 24;
inline constexpr std::size_t kTraceReservedOffset = 28;
inline constexpr std::size_t kTraceReservedSize = 24;
inline constexpr std::size_t kTraceBlockTableOffset = 52;
inline constexpr std::size_t kTraceBlockCount = 7;
inline constexpr std::size_t kTraceBlockEntrySize = 12;
inline constexpr std::size_t kTraceRecordBlock = 5;

struct TraceBlockEntry {
  std::uint32_t offset;
  std::uint32_t compressedSize;
  std::uint32_t inflatedSize;
};

// Reads entry `index` of the block table; the caller has checked that the header is present.
TraceBlockEntry ReadTraceBlockEntry(const std::uint8_t* container, std::size_t index);

std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes);

// Size, magic and the MD5 over block 0's offset to the end.
bool VerifyTraceContainer(const std::uint8_t* bytes, std::size_t size);

}  // namespace velmora
