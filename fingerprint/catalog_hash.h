// The hash by which a catalog lists a file, worked out from the bytes the report phase has
// already read instead of the platform reading and hashing the file once more.
//
// The platform computes it from the file's contents by a rule that depends on the platform and
// on the kind of file: the SHA-1 of the whole file, or for a PE image its image digest (the
// SHA-1 of every byte but the checksum, the certificate table's directory entry and the
// certificate table), with or without the zero bytes a signer adds to bring the file's length
// to a multiple of eight. Which rule holds is not assumed: for each kind of file, the platform's
// own hash of the first files of that kind is compared with what each rule gives, and the rule that
// gives the same hash is used for the other files of the kind. A kind whose files match no rule
// keeps asking the platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/hash/sha1.h"

namespace velmora {

enum class CatalogHashKind : std::uint8_t {
  kNotImage,              // no PE headers the image digest could go by
  kImage,                 // a PE image without certificate table, a multiple of eight bytes long
  kImageUnaligned,        // the same, of any other length
  kSignedImage,           // a PE image whose certificate table lies inside the file at 8 n
  kSignedImageUnaligned,  // the same, with the table at any other offset
  kOddImage,              // a PE image whose certificate table's entry points outside the file
};
inline constexpr std::size_t kCatalogHashKindCount = 6;

enum class CatalogHashRule : std::uint8_t {
  kUnknown,      // not learnt yet: ask the platform, and learn from its answer
  kWholeFile,    // the SHA-1 of every byte
  kImage,        // the image digest
  kImagePadded,  // the image digest of the file padded with zeros to a length of 8 n
  kPlatform,     // no rule matched: always ask the platform
};

CatalogHashKind CatalogHashKindOf(const std::uint8_t* content, std::size_t size);

// The image digest of a PE image, optionally padded; nothing for a file that is not one, or
// whose certificate table's entry points outside the file.
std::optional<Sha1Bytes> ImageDigest(const std::uint8_t* content, std::size_t size, bool padded);

// The hash the rule gives for the file; `wholeFileSha1` is the SHA-1 of its bytes, which the
// pass has already computed. Nothing for kUnknown and kPlatform, and for an image rule applied
// to a file that is not an image.
std::optional<Sha1Bytes> CatalogHashByRule(CatalogHashRule rule, const std::uint8_t* content,
                                           std::size_t size, const Sha1Bytes& wholeFileSha1);

// What has been learnt about the platform's rule in one report pass. Safe to share between the
// pass's workers.
class CatalogHashRules {
 public:
  // After this many files of a kind that matched no rule, the kind stops trying.
  static constexpr int kMaxMisses = 4;

  CatalogHashRule For(CatalogHashKind kind) const;

  // Compares the platform's hash of a file of the kind with what each rule gives for it and
  // keeps the rule that gives the same bytes (of the two image digests, which are the same for
  // an aligned kind, the plain one). When the whole file's hash and an image digest both match,
  // the file tells them apart no more than the platform would for the next file: nothing is
  // learnt and no miss counted. Returns the kind's rule after the comparison; a rule already
  // learnt is kept.
  CatalogHashRule Learn(CatalogHashKind kind, const std::uint8_t* content, std::size_t size,
                        const Sha1Bytes& wholeFileSha1, const std::uint8_t* platformHash,
                        std::size_t platformHashSize);

 private:
  mutable std::mutex mutex_;
  std::array<CatalogHashRule, kCatalogHashKindCount> rules_{};
  std::array<int, kCatalogHashKindCount> misses_{};
};

}  // namespace velmora
