#include "fingerprint/catalog_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "base/hash/sha1.h"
#include "core/pe_fixture.h"

namespace velmora {
namespace {

using pe_fixture::PutLe;

constexpr std::uint32_t kHeader = 0x80;
constexpr std::uint64_t kOptional = kHeader + 24;

// A PE32 (or PE32+) image of `size` bytes with a data directory of 16 entries and the given
// certificate table entry.
std::vector<std::uint8_t> Image(std::size_t size, std::uint32_t tableOffset,
                                std::uint32_t tableSize, bool plus = false) {
  pe_fixture::Layout layout;
  layout.fileSize = size;
  layout.optionalHeaderSize = plus ? 0xf0 : 0xe0;
  layout.sections = {{0x200, 0x400}};
  std::vector<std::uint8_t> image = pe_fixture::BuildImage(layout);
  pe_fixture::SetCertificateTable(image, layout, plus, tableOffset, tableSize);
  return image;
}

std::uint64_t EntryOffset(bool plus) { return kOptional + (plus ? 108 : 92) + 4 + 32; }

Sha1Bytes Whole(const std::vector<std::uint8_t>& bytes) {
  return Sha1Digest(bytes.data(), bytes.size());
}

// Every byte but the checksum, the certificate table's entry and the table is in the image
// digest: changing one of those changes it, changing one of the others does not.
TEST(ImageDigest, CoversEveryByteButTheChecksumTheTableEntryAndTheTable) {
  for (const bool plus : {false, true}) {
    std::vector<std::uint8_t> image = Image(0x800, 0x700, 0x80, plus);
    std::set<std::uint64_t> left;
    for (std::uint64_t i = 0; i < 4; ++i) left.insert(kOptional + 64 + i);
    for (std::uint64_t i = 0; i < 8; ++i) left.insert(EntryOffset(plus) + i);
    for (std::uint64_t i = 0x700; i < 0x780; ++i) left.insert(i);
    const auto before = ImageDigest(image.data(), image.size(), false);
    ASSERT_TRUE(before.has_value());
    for (std::size_t at = 0; at < image.size(); ++at) {
      // The table's entry itself must stay where it points.
      if (left.count(at) != 0 && at >= EntryOffset(plus) && at < EntryOffset(plus) + 8) continue;
      image[at] ^= 0x5a;
      const auto after = ImageDigest(image.data(), image.size(), false);
      image[at] ^= 0x5a;
      // A changed header field may leave no image at all: that changes it too.
      const bool same = after.has_value() && *after == *before;
      EXPECT_EQ(same, left.count(at) != 0) << (plus ? "PE32+ " : "PE32 ") << at;
    }
  }
}

// The padded digest hashes the zeros that would bring the file to a multiple of eight bytes.
TEST(ImageDigest, PaddedAddsTheZerosThatBringTheFileToEight) {
  const std::vector<std::uint8_t> image = Image(0x7fd, 0, 0);  // 2,045 bytes: 3 zeros
  std::vector<std::uint8_t> covered;
  for (std::size_t at = 0; at < image.size(); ++at) {
    const bool checksum = at >= kOptional + 64 && at < kOptional + 68;
    const bool entry = at >= EntryOffset(false) && at < EntryOffset(false) + 8;
    if (!checksum && !entry) covered.push_back(image[at]);
  }
  EXPECT_EQ(*ImageDigest(image.data(), image.size(), false), Whole(covered));
  covered.resize(covered.size() + 3, 0);
  EXPECT_EQ(*ImageDigest(image.data(), image.size(), true), Whole(covered));
}

TEST(CatalogHashKind, FromTheHeadersAndTheLength) {
  const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  std::vector<std::uint8_t> noDirectory = Image(0x800, 0, 0);
  PutLe(noDirectory, kOptional + 92, 4, 4);  // four entries: none for the table
  std::vector<std::uint8_t> notPe = Image(0x800, 0, 0);
  notPe[kHeader + 1] = 'X';
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    CatalogHashKind kind;
  } cases[] = {
      {"text", text, CatalogHashKind::kNotImage},
      {"no PE signature", notPe, CatalogHashKind::kNotImage},
      {"unsigned, 2,048 bytes", Image(0x800, 0, 0), CatalogHashKind::kImage},
      {"unsigned PE32+", Image(0x800, 0, 0, true), CatalogHashKind::kImage},
      {"unsigned, 2,047 bytes", Image(0x7ff, 0, 0), CatalogHashKind::kImageUnaligned},
      {"directory without the table's entry", noDirectory, CatalogHashKind::kImage},
      {"table at the end", Image(0x800, 0x700, 0x100), CatalogHashKind::kSignedImage},
      {"table off eight", Image(0x800, 0x6fc, 0x104), CatalogHashKind::kSignedImageUnaligned},
      {"table with no size", Image(0x800, 0x700, 0), CatalogHashKind::kImage},
      {"table past the end", Image(0x800, 0x700, 0x101), CatalogHashKind::kOddImage},
      {"table over the headers", Image(0x800, 0x10, 0x100), CatalogHashKind::kOddImage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CatalogHashKindOf(c.bytes.data(), c.bytes.size()), c.kind) << c.name;
    const bool digests =
        c.kind != CatalogHashKind::kNotImage && c.kind != CatalogHashKind::kOddImage;
    EXPECT_EQ(ImageDigest(c.bytes.data(), c.bytes.size(), false).has_value(), digests) << c.name;
  }
}

TEST(CatalogHashRules, LearnTheRuleWhoseHashIsThePlatformsPerKind) {
  const std::vector<std::uint8_t> unaligned = Image(0x7ff, 0, 0);
  const Sha1Bytes whole = Whole(unaligned);
  const Sha1Bytes image = *ImageDigest(unaligned.data(), unaligned.size(), false);
  const Sha1Bytes padded = *ImageDigest(unaligned.data(), unaligned.size(), true);
  const struct {
    Sha1Bytes platform;
    CatalogHashRule rule;
  } cases[] = {
      {whole, CatalogHashRule::kWholeFile},
      {image, CatalogHashRule::kImage},
      {padded, CatalogHashRule::kImagePadded},
  };
  for (const auto& c : cases) {
    CatalogHashRules rules;
    EXPECT_EQ(rules.For(CatalogHashKind::kImageUnaligned), CatalogHashRule::kUnknown);
    EXPECT_EQ(rules.Learn(CatalogHashKind::kImageUnaligned, unaligned.data(), unaligned.size(),
                          whole, c.platform.data(), c.platform.size()),
              c.rule);
    EXPECT_EQ(rules.For(CatalogHashKind::kImageUnaligned), c.rule);
    EXPECT_EQ(CatalogHashByRule(c.rule, unaligned.data(), unaligned.size(), whole), c.platform);
    // Another kind has learnt nothing.
    EXPECT_EQ(rules.For(CatalogHashKind::kImage), CatalogHashRule::kUnknown);
    // A later file that matches another rule does not change the kind's rule.
    EXPECT_EQ(rules.Learn(CatalogHashKind::kImageUnaligned, unaligned.data(), unaligned.size(),
                          whole, whole.data(), whole.size()),
              c.rule);
  }
}

// A file whose bytes from the checksum on are zeros, four bytes off eight and without a table
// entry: its whole-file SHA-1 and its padded image digest are the same bytes (a fuzzing
// finding). Such a file cannot tell the rules apart, so it teaches nothing, and is no miss.
TEST(CatalogHashRules, AFileThatTwoRulesGiveAlikeTeachesNothing) {
  std::vector<std::uint8_t> image = Image(0x7fc, 0, 0);
  std::fill(image.begin() + kOptional + 64, image.end(), std::uint8_t{0});
  ASSERT_EQ(CatalogHashKindOf(image.data(), image.size()), CatalogHashKind::kImageUnaligned);
  const Sha1Bytes whole = Whole(image);
  ASSERT_EQ(*ImageDigest(image.data(), image.size(), true), whole);
  CatalogHashRules rules;
  for (int i = 0; i <= CatalogHashRules::kMaxMisses; ++i) {
    EXPECT_EQ(rules.Learn(CatalogHashKind::kImageUnaligned, image.data(), image.size(), whole,
                          whole.data(), whole.size()),
              CatalogHashRule::kUnknown);
  }
  // A file that tells them apart still teaches the kind.
  const std::vector<std::uint8_t> other = Image(0x7fc, 0, 0);
  const Sha1Bytes padded = *ImageDigest(other.data(), other.size(), true);
  EXPECT_EQ(rules.Learn(CatalogHashKind::kImageUnaligned, other.data(), other.size(), Whole(other),
                        padded.data(), padded.size()),
            CatalogHashRule::kImagePadded);
}

// For an aligned kind the two image digests are one: the plain one is kept.
TEST(CatalogHashRules, AnAlignedKindLearnsThePlainImageDigest) {
  const std::vector<std::uint8_t> signedImage = Image(0x800, 0x700, 0x100);
  const Sha1Bytes digest = *ImageDigest(signedImage.data(), signedImage.size(), false);
  ASSERT_EQ(*ImageDigest(signedImage.data(), signedImage.size(), true), digest);
  CatalogHashRules rules;
  EXPECT_EQ(rules.Learn(CatalogHashKind::kSignedImage, signedImage.data(), signedImage.size(),
                        Whole(signedImage), digest.data(), digest.size()),
            CatalogHashRule::kImage);
}

TEST(CatalogHashRules, AKindThatMatchesNothingGoesBackToThePlatform) {
  const std::vector<std::uint8_t> image = Image(0x800, 0, 0);
  const Sha1Bytes whole = Whole(image);
  Sha1Bytes other = whole;
  other[0] ^= 1;
  const std::uint8_t longer[32] = {};
  CatalogHashRules rules;
  // A hash of another length never matches.
  EXPECT_EQ(rules.Learn(CatalogHashKind::kImage, image.data(), image.size(), whole, longer,
                        sizeof longer),
            CatalogHashRule::kUnknown);
  for (int miss = 2; miss < CatalogHashRules::kMaxMisses; ++miss) {
    EXPECT_EQ(rules.Learn(CatalogHashKind::kImage, image.data(), image.size(), whole, other.data(),
                          other.size()),
              CatalogHashRule::kUnknown);
  }
  EXPECT_EQ(rules.Learn(CatalogHashKind::kImage, image.data(), image.size(), whole, other.data(),
                        other.size()),
            CatalogHashRule::kPlatform);
  // Once given up, a match does not bring the kind back.
  EXPECT_EQ(rules.Learn(CatalogHashKind::kImage, image.data(), image.size(), whole, whole.data(),
                        whole.size()),
            CatalogHashRule::kPlatform);
  // What the platform makes of a table outside the file is never guessed.
  const std::vector<std::uint8_t> odd = Image(0x800, 0x700, 0x200);
  const Sha1Bytes oddWhole = Whole(odd);
  EXPECT_EQ(rules.For(CatalogHashKind::kOddImage), CatalogHashRule::kPlatform);
  EXPECT_EQ(rules.Learn(CatalogHashKind::kOddImage, odd.data(), odd.size(), oddWhole,
                        oddWhole.data(), oddWhole.size()),
            CatalogHashRule::kPlatform);
}

}  // namespace
}  // namespace velmora
