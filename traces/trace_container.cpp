// Integrity check of the trace container.
#include "traces/trace_container.h"

#include <cstring>

#include "base/hash/md5.h"

namespace velmora {

std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

TraceBlockEntry ReadTraceBlockEntry(const std::uint8_t* container, std::size_t index) {
  const std::uint8_t* entry = container + kTraceBlockTableOffset + index * kTraceBlockEntrySize;
  return {ReadLittleEndian32(entry), ReadLittleEndian32(entry + 4), ReadLittleEndian32(entry + 8)};
}

bool VerifyTraceContainer(const std::uint8_t* bytes, std::size_t size) {
  // The header alone is not a container: at least one byte of block data must follow.
  if (bytes == nullptr || size <= kTraceHeaderSize) return false;
  if (std::memcmp(bytes + kTraceMagicOffset, "TRVN", 4) != 0) return false;
  const std::uint32_t digestStart = ReadTraceBlockEntry(bytes, 0).offset;
  if (digestStart > size) return false;
  const Md5Bytes digest = Md5Digest(bytes + digestStart, size - digestStart);
  return std::memcmp(digest.data(), bytes + kTraceDigestOffset, digest.size()) == 0;
}

}  // namespace velmora
