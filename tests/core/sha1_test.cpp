/*
 * Checks SHA-1 digests against published values and against OpenSSL. The Sha1Path tests run once
 * per compression function the processor supports, each taking a message through reset, update and
 * final with that one function. The plain tests cover the public functions, compare the two
 * compression functions directly on the same blocks, and check the text form of a digest. Random
 * input comes from fixed seeds, so a failing trial can be repeated.
 */
#include "base/hash/sha1.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/hash/sha1_internal.h"

namespace velmora {
namespace {

// Narrows unit by unit, which is right only for ASCII such as the hex digits compared here.
std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The reference result. EVP_Digest returns 1 on success and reports how many bytes it wrote, so a
// failed call is not mistaken for a digest of zeros.
Sha1Bytes OpenSslSha1(const std::uint8_t* bytes, std::size_t length) {
  Sha1Bytes digest{};
  unsigned int digestLength = 0;
  EXPECT_EQ(EVP_Digest(bytes, length, digest.data(), &digestLength, EVP_sha1(), nullptr), 1);
  EXPECT_EQ(digestLength, digest.size());
  return digest;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on any platform. The
// cast keeps the low 8 bits of each number.
std::vector<std::uint8_t> RandomBytes(std::size_t length, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(length);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// Callable on any processor type, so a test can decide to skip without an #if of its own around
// the check.
bool CpuHasShaNi() {
#if defined(__i386__) || defined(__x86_64__)
  return Sha1CpuHasShaNi();
#else
  return false;
#endif
}

// The name becomes part of the test's name, so it must be unique in the list and hold only letters
// and digits.
struct Path {
  const char* name;
  Sha1Compressor compress;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the raw bytes of the struct.
void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }

// The processor is asked first because executing SHA instructions it lacks would end the whole
// test program. The portable entry is unconditional, so the list is never empty.
std::vector<Path> AvailablePaths() {
  std::vector<Path> paths = {{"Portable", Sha1CompressPortable}};
#if defined(__i386__) || defined(__x86_64__)
  if (Sha1CpuHasShaNi()) paths.push_back({"ShaNi", Sha1CompressShaNi});
#endif
  return paths;
}

// Every digest test runs on each compression function this processor can execute.
class Sha1Path : public ::testing::TestWithParam<Path> {
 protected:
  Sha1Bytes Digest(const void* bytes, std::size_t length) const {
    // Reset must come before the first update, and final must get the same function, since it
    // still has the padded end of the message to compress.
    Sha1State state;
    Sha1Reset(state);
    Sha1UpdateWith(state, bytes, length, GetParam().compress);
    return Sha1FinalWith(state, GetParam().compress);
  }
  std::string Hex(const std::string& message) const {
    return Ascii(Sha1Text(Digest(message.data(), message.size())));
  }
};

TEST_P(Sha1Path, PublishedVectors) {
  EXPECT_EQ(Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length (56
  // + 1 + 8 = 65), so final has to compress a second block.
  EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
  // 1000000 is 15625 blocks of 64 exactly, so nothing is left over and the padding fills a block
  // of its own.
  EXPECT_EQ(Hex(std::string(1000000, 'a')), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

TEST_P(Sha1Path, MatchesOpenSslOnEveryLengthUpTo300AndLargeInputs) {
  const std::vector<std::uint8_t> bytes = RandomBytes(300, 180);
  // Starts at the empty message and passes the block ends at 64, 128, 192 and 256 with each
  // possible remainder.
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    EXPECT_EQ(Digest(bytes.data(), length), OpenSslSha1(bytes.data(), length))
        << "length " << length;
  }
  // One byte short of 64 blocks, exactly 1024 blocks, and long runs that leave 13 bytes and 1 byte
  // over.
  for (const std::size_t length : {4095u, 65536u, (1u << 20) + 13, 3u * 1024 * 1024 + 1}) {
    const std::vector<std::uint8_t> large = RandomBytes(length, static_cast<std::uint32_t>(length));
    EXPECT_EQ(Digest(large.data(), length), OpenSslSha1(large.data(), length))
        << "length " << length;
  }
}

TEST_P(Sha1Path, UpdatesSplitAtRandomBoundariesMatchOpenSsl) {
  const Sha1Compressor compress = GetParam().compress;
  std::mt19937 random(5);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t length = random() % 2000;
    const std::vector<std::uint8_t> bytes = RandomBytes(length, random());
    Sha1State state;
    Sha1Reset(state);
    std::size_t done = 0;
    while (done < length) {
      // A piece may be 0 bytes long, and such an update must leave the digest unchanged. The
      // minimum keeps the last piece inside the message; for length 0 the loop is skipped and
      // final follows reset directly.
      const std::size_t piece = std::min<std::size_t>(random() % 200, length - done);
      Sha1UpdateWith(state, bytes.data() + done, piece, compress);
      done += piece;
    }
    EXPECT_EQ(Sha1FinalWith(state, compress), OpenSslSha1(bytes.data(), length))
        << "trial " << trial;
  }
}

std::string PathName(const ::testing::TestParamInfo<Path>& param) { return param.param.name; }

// The list is built while the program runs, so a processor without the SHA extensions gets just
// the Portable tests.
INSTANTIATE_TEST_SUITE_P(Compressors, Sha1Path, ::testing::ValuesIn(AvailablePaths()), PathName);

TEST(Sha1, PublicFunctionsUseTheFastestPathAndMatchOpenSsl) {
#if defined(__i386__) || defined(__x86_64__)
  EXPECT_EQ(Sha1SelectedCompressor(), Sha1CpuHasShaNi() ? Sha1CompressShaNi : Sha1CompressPortable);
#endif
  const std::vector<std::uint8_t> bytes = RandomBytes(1000, 9);
  EXPECT_EQ(Sha1Digest(bytes.data(), bytes.size()), OpenSslSha1(bytes.data(), bytes.size()));
  Sha1State state;
  Sha1Reset(state);
  Sha1Update(state, bytes.data(), 333);
  // The first 333 bytes are five blocks and 13 bytes, so this update has to continue a partly
  // filled block.
  Sha1Update(state, bytes.data() + 333, bytes.size() - 333);
  EXPECT_EQ(Sha1Final(state), OpenSslSha1(bytes.data(), bytes.size()));
}

TEST(Sha1, ShaNiCompressionEqualsPortableOnArbitraryChainsAndBlockRuns) {
  if (!CpuHasShaNi()) GTEST_SKIP() << "this processor has no SHA extensions";
#if defined(__i386__) || defined(__x86_64__)
  // Chaining values no message would produce, and runs of several blocks in one call.
  std::mt19937 random(1);
  for (int trial = 0; trial < 100; ++trial) {
    std::uint32_t portable[5];
    for (std::uint32_t& word : portable) word = static_cast<std::uint32_t>(random());
    std::uint32_t shaNi[5];
    std::memcpy(shaNi, portable, sizeof shaNi);
    // One to nine whole blocks; the functions take a block count, so the input is always a
    // multiple of 64 bytes.
    const std::size_t blocks = 1 + random() % 9;
    const std::vector<std::uint8_t> bytes = RandomBytes(64 * blocks, random());
    // Both functions overwrite the chaining value they are given, hence the two copies made from
    // the same start.
    Sha1CompressPortable(portable, bytes.data(), blocks);
    Sha1CompressShaNi(shaNi, bytes.data(), blocks);
    EXPECT_EQ(std::memcmp(portable, shaNi, sizeof shaNi), 0) << "trial " << trial;
  }
#endif
}

// Both digits of each byte are written: 0x0a gives "0A" and 0x00 gives "00", so 20 bytes make 40
// characters.
TEST(Sha1Text, IsUpperCaseHexWithLeadingZeros) {
  struct Case {
    Sha1Bytes digest;
    const char* text;
  };
  const Case cases[] = {
      {{0x0a, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01},
       "0A00000000000000000000000000000000000001"},
      {{0xff, 0xee, 0x0d, 0xc0, 0xb1, 0xa2, 0x93, 0x84, 0x75, 0x66,
        0x57, 0x48, 0x39, 0x2a, 0x1b, 0x0c, 0xfa, 0xce, 0x00, 0x0f},
       "FFEE0DC0B1A2938475665748392A1B0CFACE000F"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ascii(Sha1Text(c.digest)), c.text);
}

}  // namespace
}  // namespace velmora
