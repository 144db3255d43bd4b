// Container building for the packer and the tests.
#include "tools/trace_container_writer.h"

#include <zlib.h>

#include <cstring>

#include "base/hash/md5.h"
#include "traces/trace_container.h"

namespace velmora {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sizes the buffer for zlib's worst case; compress2 then sets size to the real length and the
// buffer shrinks to it. The last check insists on the two-byte zlib header that marks maximum
// compression.
bool Deflate(const Bytes& input, Bytes& out) {
  uLongf size = compressBound(static_cast<uLong>(input.size()));
  out.resize(size);
  if (compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return false;
  out.resize(size);
  return out.size() >= 2 && out[0] == 0x78 && out[1] == 0xDA;
}

// Overwrites four bytes in place, low byte first; they must already exist.
void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Reads the start from block 0's table entry, so the table must be filled in first. The digest
// covers that point to the end; the header fields before it are not covered.
void SealTraceContainer(Bytes& container) {
  const std::uint32_t start = ReadTraceBlockEntry(container.data(), 0).offset;
  const Md5Bytes digest = Md5Digest(container.data() + start, container.size() - start);
  std::memcpy(container.data() + kTraceDigestOffset, digest.data(), digest.size());
}

Bytes BuildTraceContainer(const Bytes& recordText) {
  std::uint32_t recordCount = 0;
  // Counts CR LF pairs, so a last record without one is not counted. Writing i + 1 on the left
  // keeps empty text from wrapping below zero.
  for (std::size_t i = 0; i + 1 < recordText.size(); ++i) {
    if (recordText[i] == '\r' && recordText[i + 1] == '\n') ++recordCount;
  }
  Bytes text = recordText;
  // Added after counting; block 5's inflated size includes this NUL.
  text.push_back(0);

  // Blocks 0 to 5; entry 6 holds no block and stays zero.
  const Bytes zeroByte{0};
  const Bytes inflated[kTraceBlockCount - 1] = {zeroByte, {}, {}, {}, zeroByte, text};
  Bytes container(kTraceHeaderSize, 0);
  std::memcpy(container.data(), "TRVN", 4);
  Put32(container, kTraceHeaderSizeOffset, kTraceHeaderSize);
  Put32(container, kTraceRecordCountOffset, recordCount);
  for (std::size_t block = 0; block + 1 < kTraceBlockCount; ++block) {
    Bytes stream;
    if (!Deflate(inflated[block], stream)) return {};
    const std::size_t entry = kTraceBlockTableOffset + block * kTraceBlockEntrySize;
    // Taken before the stream is appended, so the current size is the block's offset; block 0
    // starts right after the header.
    Put32(container, entry, static_cast<std::uint32_t>(container.size()));
    Put32(container, entry + 4, static_cast<std::uint32_t>(stream.size()));
    Put32(container, entry + 8, static_cast<std::uint32_t>(inflated[block].size()));
    container.insert(container.end(), stream.begin(), stream.end());
  }
  // Must come last, once all blocks and block 0's offset are in place.
  SealTraceContainer(container);
  return container;
}

}  // namespace velmora
