// The digests of a module file: MD5 and SHA-1 of all its bytes, and MD5 of the first PE section
// that has raw data, whole and its first 61 %.
#include "fingerprint/file_digests.h"

#include <cstring>
#include <utility>

#include "base/hash/md5.h"
#include "base/hash/sha1.h"
#include "fingerprint/little_endian.h"

namespace velmora {
namespace {

// Offsets in the DOS header and from the "PE\0\0" signature. Every offset derived from the
// header is held in 64 bits: with a 32-bit e_lfanew and 16-bit sizes nothing can wrap.
constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kNewHeaderOffsetField = 60;
constexpr std::uint64_t kSectionCountField = 6;
constexpr std::uint64_t kOptionalHeaderSizeField = 20;
constexpr std::uint64_t kEntryPointField = 40;
constexpr std::uint64_t kFileHeaderEnd = 24;
// Bytes that must follow the signature: the file header and the optional header's start.
constexpr std::uint64_t kMinimumHeaderTail = 92;
constexpr std::uint64_t kMinimumOptionalHeaderSize = 20;
constexpr std::uint64_t kSectionEntrySize = 40;
constexpr std::uint64_t kSectionRawSizeField = 16;
constexpr std::uint64_t kSectionRawPointerField = 20;

// True when more than `count` bytes of the file lie at and after `offset`.
bool MoreThanFollow(std::uint64_t fileSize, std::uint64_t offset, std::uint64_t count) {
  return offset <= fileSize && fileSize - offset > count;
}

// The first 61 % of a section, rounded to the nearest byte with halves up: the integer form of
// round(length * 0.61). For any length a 32-bit raw size allows it equals the double product
// rounded, and it cannot be disturbed by the x87's extended precision in the 32-bit build,
// which would make 50 * 0.61 fall just short of 30.5.
std::uint64_t SixtyOnePercent(std::uint64_t length) {
  return length / 100 * 61 + (length % 100 * 61 + 50) / 100;
}

}  // namespace

bool SectionDigests(const std::uint8_t* content, std::size_t size, SectionDigestTexts& out) {
  if (content == nullptr || size <= 2) return false;
  const bool dosMagic =
      (content[0] == 'M' && content[1] == 'Z') || (content[0] == 'Z' && content[1] == 'M');
  const std::uint64_t fileSize = size;
  if (!dosMagic || fileSize <= kDosHeaderSize) return false;

  const std::uint64_t header = ReadLe32(content + kNewHeaderOffsetField);
  if (header == 0 || !MoreThanFollow(fileSize, header, 4)) return false;
  if (std::memcmp(content + header, "PE\0\0", 4) != 0) return false;
  if (!MoreThanFollow(fileSize, header, kMinimumHeaderTail)) return false;

  const std::uint64_t optionalHeaderSize = ReadLe16(content + header + kOptionalHeaderSizeField);
  const std::uint64_t sectionCount = ReadLe16(content + header + kSectionCountField);
  if (optionalHeaderSize <= kMinimumOptionalHeaderSize) return false;
  const std::uint64_t sectionTable = header + kFileHeaderEnd + optionalHeaderSize;
  if (!MoreThanFollow(fileSize, sectionTable, kSectionEntrySize * sectionCount)) return false;
  if (ReadLe32(content + header + kEntryPointField) == 0) return false;

  std::uint64_t rawPointer = 0;
  std::uint64_t rawSize = 0;
  bool found = false;
  for (std::uint64_t i = 0; i < sectionCount && !found; ++i) {
    const std::uint8_t* entry = content + sectionTable + kSectionEntrySize * i;
    rawSize = ReadLe32(entry + kSectionRawSizeField);
    rawPointer = ReadLe32(entry + kSectionRawPointerField);
    found = rawPointer != 0 && rawSize != 0 && rawPointer < fileSize;
  }
  if (!found) return false;

  const std::uint64_t length = rawSize < fileSize - rawPointer ? rawSize : fileSize - rawPointer;
  const std::uint64_t prefixLength = SixtyOnePercent(length);
  // Both lengths fit the buffer, so they fit size_t.
  const std::uint8_t* section = content + rawPointer;
  const auto whole = static_cast<std::size_t>(length);
  const auto prefix = static_cast<std::size_t>(prefixLength);

  // The prefix is the start of the whole section: one pass, with a copy of the running state
  // finished where the prefix ends.
  Md5State state;
  Md5Reset(state);
  Md5Update(state, section, prefix);
  Md5State prefixState = state;
  Md5Update(state, section + prefix, whole - prefix);
  out.sig3 = Md5Text(Md5Final(prefixState));
  out.sig1 = Md5Text(Md5Final(state));
  return true;
}

FileDigests ComputeFileDigests(const std::uint8_t* content, std::size_t size) {
  FileDigests digests;
  digests.sig2 = Md5Text(Md5Digest(content, size));
  digests.wholeFileSha1 = Sha1Digest(content, size);
  digests.sig8 = Sha1Text(digests.wholeFileSha1);
  SectionDigestTexts section;
  if (SectionDigests(content, size, section)) {
    digests.sig1 = std::move(section.sig1);
    digests.sig3 = std::move(section.sig3);
  }
  return digests;
}

}  // namespace velmora
