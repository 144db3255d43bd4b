// The catalog hash on any bytes taken for a module file. The kind of file says whether there is
// an image digest; the digest never covers the checksum (changing it changes nothing) and
// always covers the file's last byte when that is no header field and no table; the padded
// digest is the plain one exactly for the aligned kinds; and a rule learnt from the platform's
// answer gives that answer back, unless the file's rules cannot be told apart by it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/hash/sha1.h"
#include "fingerprint/catalog_hash.h"
#include "fingerprint/little_endian.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace velmora;

bool HasDigest(CatalogHashKind kind) {
  return kind != CatalogHashKind::kNotImage && kind != CatalogHashKind::kOddImage;
}

bool Aligned(CatalogHashKind kind) {
  return kind == CatalogHashKind::kImage || kind == CatalogHashKind::kSignedImage;
}

bool Signed(CatalogHashKind kind) {
  return kind == CatalogHashKind::kSignedImage || kind == CatalogHashKind::kSignedImageUnaligned;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const CatalogHashKind kind = CatalogHashKindOf(data, size);
  const auto plain = ImageDigest(data, size, false);
  const auto padded = ImageDigest(data, size, true);
  VELMORA_FUZZ_CHECK(plain.has_value() == HasDigest(kind));
  VELMORA_FUZZ_CHECK(padded.has_value() == plain.has_value());

  const Sha1Bytes whole = Sha1Digest(data, size);
  CatalogHashRules rules;
  // The whole file's hash and an image digest that happen to agree teach nothing.
  const bool alike = plain && (whole == *plain || whole == *padded);
  VELMORA_FUZZ_CHECK(rules.Learn(kind, data, size, whole, whole.data(), whole.size()) ==
                     (kind == CatalogHashKind::kOddImage ? CatalogHashRule::kPlatform
                      : alike                            ? CatalogHashRule::kUnknown
                                                         : CatalogHashRule::kWholeFile));
  VELMORA_FUZZ_CHECK(CatalogHashByRule(CatalogHashRule::kWholeFile, data, size, whole) == whole);
  if (!plain) return 0;

  VELMORA_FUZZ_CHECK((*padded == *plain) == Aligned(kind));
  CatalogHashRules imageRules;
  const CatalogHashRule learnt =
      imageRules.Learn(kind, data, size, whole, padded->data(), padded->size());
  VELMORA_FUZZ_CHECK(learnt == (whole == *padded ? CatalogHashRule::kUnknown
                                : Aligned(kind)  ? CatalogHashRule::kImage
                                                 : CatalogHashRule::kImagePadded));
  if (learnt != CatalogHashRule::kUnknown)
    VELMORA_FUZZ_CHECK(CatalogHashByRule(learnt, data, size, whole) == *padded);

  // The checksum is left out: changing it changes neither the kind nor the digest.
  std::vector<std::uint8_t> copy(data, data + size);
  const std::uint64_t checksum = std::uint64_t{ReadLe32(data + 60)} + 24 + 64;
  for (std::uint64_t i = 0; i < 4; ++i) copy[checksum + i] ^= 0xa5;
  VELMORA_FUZZ_CHECK(CatalogHashKindOf(copy.data(), copy.size()) == kind);
  VELMORA_FUZZ_CHECK(ImageDigest(copy.data(), copy.size(), false) == plain);

  // Without a table, the last byte is hashed unless it is the checksum or the table's entry.
  if (!Signed(kind) && size - 1 >= checksum + 4 + 8 + 256) {
    std::memcpy(copy.data(), data, size);
    copy[size - 1] ^= 1;
    const auto changed = ImageDigest(copy.data(), copy.size(), false);
    VELMORA_FUZZ_CHECK(changed.has_value() && *changed != *plain);
  }
  return 0;
}
