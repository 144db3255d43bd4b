// The catalog hash from a file's bytes: the image digest and the rules learnt per kind of file.
//
// Offsets come from the file: they are held in 64 bits and compared as size - offset >= n.
#include "fingerprint/catalog_hash.h"

#include <cstring>

#include "fingerprint/little_endian.h"

namespace velmora {

namespace {

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint64_t kChecksumField = 64;  // in the optional header, in both formats
constexpr std::uint32_t kCertificateDirectoryIndex = 4;

bool Has(std::uint64_t size, std::uint64_t offset, std::uint64_t count) {
  return offset <= size && size - offset >= count;
}

// What the image digest leaves out. Without a certificate table's entry, `entry` is 0 and the
// digest runs on from the checksum; without a table, `tableStart` equals `tableEnd`.
struct ImageDigestLayout {
  std::uint64_t checksum = 0;
  std::uint64_t entry = 0;
  std::uint64_t tableStart = 0;
  std::uint64_t tableEnd = 0;
  bool tableOutside = false;  // the entry names bytes the file does not have
};

std::optional<ImageDigestLayout> ReadImageDigestLayout(const std::uint8_t* content,
                                                       std::uint64_t size) {
  if (content == nullptr || !Has(size, 0, 64) || content[0] != 'M' || content[1] != 'Z')
    return std::nullopt;
  const std::uint64_t header = ReadLe32(content + 60);
  if (!Has(size, header, 24) || std::memcmp(content + header, "PE\0\0", 4) != 0)
    return std::nullopt;
  const std::uint64_t optional = header + 24;
  const std::uint64_t optionalSize = ReadLe16(content + header + 20);
  if (optionalSize < kChecksumField + 4 || !Has(size, optional, optionalSize)) return std::nullopt;
  const std::uint16_t magic = ReadLe16(content + optional);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return std::nullopt;

  ImageDigestLayout layout;
  layout.checksum = optional + kChecksumField;
  const std::uint64_t countField = magic == kPe32Magic ? 92 : 108;
  const std::uint64_t entry = countField + 4 + 8 * kCertificateDirectoryIndex;
  if (optionalSize >= entry + 8 &&
      ReadLe32(content + optional + countField) > kCertificateDirectoryIndex) {
    layout.entry = optional + entry;
    const std::uint64_t tableOffset = ReadLe32(content + layout.entry);
    const std::uint64_t tableSize = ReadLe32(content + layout.entry + 4);
    if (tableOffset != 0 && tableSize != 0) {
      // A table that starts inside what the digest hashes before it could not be left out.
      if (!Has(size, tableOffset, tableSize) || tableOffset < layout.entry + 8) {
        layout.tableOutside = true;
      } else {
        layout.tableStart = tableOffset;
        layout.tableEnd = tableOffset + tableSize;
      }
    }
  }
  return layout;
}

}  // namespace

CatalogHashKind CatalogHashKindOf(const std::uint8_t* content, std::size_t size) {
  const auto layout = ReadImageDigestLayout(content, size);
  if (!layout) return CatalogHashKind::kNotImage;
  if (layout->tableOutside) return CatalogHashKind::kOddImage;
  if (layout->tableStart != layout->tableEnd)
    return layout->tableStart % 8 == 0 ? CatalogHashKind::kSignedImage
                                       : CatalogHashKind::kSignedImageUnaligned;
  return size % 8 == 0 ? CatalogHashKind::kImage : CatalogHashKind::kImageUnaligned;
}

std::optional<Sha1Bytes> ImageDigest(const std::uint8_t* content, std::size_t size, bool padded) {
  const auto layout = ReadImageDigestLayout(content, size);
  if (!layout || layout->tableOutside) return std::nullopt;
  Sha1State state;
  Sha1Reset(state);
  const auto hash = [&](std::uint64_t from, std::uint64_t to) {
    if (to > from) Sha1Update(state, content + from, static_cast<std::size_t>(to - from));
  };
  const bool hasTable = layout->tableStart != layout->tableEnd;
  const std::uint64_t end = hasTable ? layout->tableStart : size;
  if (layout->entry == 0) {
    hash(0, layout->checksum);
    hash(layout->checksum + 4, end);
  } else {
    hash(0, layout->checksum);
    hash(layout->checksum + 4, layout->entry);
    hash(layout->entry + 8, end);
  }
  if (hasTable) hash(layout->tableEnd, size);
  // As a signer pads the file before it appends the table: the file's length, not the
  // number of bytes hashed, goes to a multiple of eight.
  if (padded && end % 8 != 0) {
    static constexpr std::uint8_t kZeros[8] = {};
    Sha1Update(state, kZeros, static_cast<std::size_t>(8 - end % 8));
  }
  return Sha1Final(state);
}

std::optional<Sha1Bytes> CatalogHashByRule(CatalogHashRule rule, const std::uint8_t* content,
                                           std::size_t size, const Sha1Bytes& wholeFileSha1) {
  switch (rule) {
    case CatalogHashRule::kWholeFile:
      return wholeFileSha1;
    case CatalogHashRule::kImage:
      return ImageDigest(content, size, false);
    case CatalogHashRule::kImagePadded:
      return ImageDigest(content, size, true);
    case CatalogHashRule::kUnknown:
    case CatalogHashRule::kPlatform:
      break;
  }
  return std::nullopt;
}

CatalogHashRule CatalogHashRules::For(CatalogHashKind kind) const {
  // What the platform makes of a table it cannot leave out is not guessed.
  if (kind == CatalogHashKind::kOddImage) return CatalogHashRule::kPlatform;
  const std::lock_guard<std::mutex> lock(mutex_);
  return rules_[static_cast<std::size_t>(kind)];
}

CatalogHashRule CatalogHashRules::Learn(CatalogHashKind kind, const std::uint8_t* content,
                                        std::size_t size, const Sha1Bytes& wholeFileSha1,
                                        const std::uint8_t* platformHash,
                                        std::size_t platformHashSize) {
  if (kind == CatalogHashKind::kOddImage) return CatalogHashRule::kPlatform;
  const auto index = static_cast<std::size_t>(kind);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (rules_[index] != CatalogHashRule::kUnknown) return rules_[index];
  }
  bool wholeMatches = false;
  CatalogHashRule image = CatalogHashRule::kUnknown;
  if (platformHash != nullptr && platformHashSize == wholeFileSha1.size()) {
    for (const CatalogHashRule rule :
         {CatalogHashRule::kWholeFile, CatalogHashRule::kImage, CatalogHashRule::kImagePadded}) {
      const auto hash = CatalogHashByRule(rule, content, size, wholeFileSha1);
      if (!hash || std::memcmp(hash->data(), platformHash, hash->size()) != 0) continue;
      if (rule == CatalogHashRule::kWholeFile) {
        wholeMatches = true;
      } else if (image == CatalogHashRule::kUnknown) {
        image = rule;
      }
    }
  }
  if (wholeMatches && image != CatalogHashRule::kUnknown) return For(kind);
  const CatalogHashRule found = wholeMatches ? CatalogHashRule::kWholeFile : image;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (rules_[index] != CatalogHashRule::kUnknown) return rules_[index];
  if (found != CatalogHashRule::kUnknown) {
    rules_[index] = found;
  } else if (++misses_[index] >= kMaxMisses) {
    rules_[index] = CatalogHashRule::kPlatform;
  }
  return rules_[index];
}

}  // namespace velmora
