/*
 * Checks the MD5 code against fixed digests and against OpenSSL, both in one call and as a stream.
 * Md5Digest hashes a whole buffer; the streaming form needs Md5Reset first, then any number of
 * Md5Update calls, then Md5Final. Both must give the same digest however the input is divided, and
 * Md5Text turns it into the text that the fixed digests are compared with.
 */
#include "base/hash/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Copying each UTF-16 unit into a char loses nothing here, because the text holds hexadecimal
// digits only.
std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string Md5Hex(const void* bytes, std::size_t length) {
  return Ascii(Md5Text(Md5Digest(bytes, length)));
}

// The checks use EXPECT because ASSERT returns without a value and does not compile in a function
// that returns one.
Md5Bytes OpenSslMd5(const std::uint8_t* bytes, std::size_t length) {
  Md5Bytes digest{};
  unsigned int digestLength = 0;
  EXPECT_EQ(EVP_Digest(bytes, length, digest.data(), &digestLength, EVP_md5(), nullptr), 1);
  EXPECT_EQ(digestLength, digest.size());
  return digest;
}

// The standard fixes the output of mt19937 for a given seed, so a failing length or trial fails
// again with the same bytes.
std::vector<std::uint8_t> RandomBytes(std::size_t length, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(length);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    const char* message;
    const char* digest;
  };
  // The message of 62 characters leaves no room for the padding byte and the 8-byte length in its
  // block (62 + 1 + 8 = 71), so a second block is needed. The one of 80 digits fills a block and
  // continues in the next.
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Md5Hex(c.message, std::strlen(c.message)), c.digest) << '"' << c.message << '"';
  }
}

TEST(Md5, OneMillionLetterA) {
  // A million bytes are exactly 15625 blocks of 64, so the padding and the length stand in a block
  // of their own.
  const std::string million(1000000, 'a');
  EXPECT_EQ(Md5Hex(million.data(), million.size()), "7707d6ae4e027c70eea2a935c2296f21");

  // The same message fed in uneven pieces, so that most updates start mid-block.
  Md5State state;
  Md5Reset(state);
  // The piece size runs from 1 to 97 and starts again at 1. The step adds the old size to done
  // before it picks the next one; the last piece is trimmed to what is left.
  for (std::size_t done = 0, piece = 1; done < million.size();
       done += piece, piece = piece % 97 + 1) {
    Md5Update(state, million.data() + done, std::min(piece, million.size() - done));
  }
  EXPECT_EQ(Ascii(Md5Text(Md5Final(state))), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, CompiledRotationCountsEqualTheComputedTable) {
  const Md5StepTables& computed = Md5ComputedTables();
  const std::array<std::uint8_t, 64>& compiled = Md5CompiledShifts();
  // The rotation counts exist twice, so a change to one table has to be made in the other.
  for (unsigned step = 0; step < 64; ++step) {
    EXPECT_EQ(compiled[step], computed.shift[step]) << "step " << step;
  }
}

TEST(Md5, MatchesOpenSslOnEveryLengthUpTo300) {
  // Covers every position of the padding and length field relative to the block end.
  const std::vector<std::uint8_t> bytes = RandomBytes(300, 1321);
  // 55 bytes is the longest tail that shares its block with the padding byte and the length (55 +
  // 1 + 8 = 64); 56 needs one more block. Going up to 300 repeats this after one, two and three
  // full blocks.
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    EXPECT_EQ(Md5Digest(bytes.data(), length), OpenSslMd5(bytes.data(), length))
        << "length " << length;
  }
}

TEST(Md5, MatchesOpenSslOnLargeInputs) {
  // The sizes include a whole number of blocks, 65536, and others that leave a partial block. The
  // length is also the seed, so each size gets its own bytes.
  for (const std::size_t length : {4095u, 65536u, (1u << 20) + 13, 3u * 1024 * 1024 + 1}) {
    const std::vector<std::uint8_t> bytes = RandomBytes(length, static_cast<std::uint32_t>(length));
    EXPECT_EQ(Md5Digest(bytes.data(), length), OpenSslMd5(bytes.data(), length))
        << "length " << length;
  }
}

TEST(Md5, UpdatesSplitAtRandomBoundariesMatchOpenSsl) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t length = random() % 2000;
    const std::vector<std::uint8_t> bytes = RandomBytes(length, random());
    Md5State state;
    Md5Reset(state);
    std::size_t done = 0;
    // A piece of zero bytes leaves done unchanged and the loop tries again, so an empty update
    // must not disturb the state.
    while (done < length) {
      // Pieces of zero bytes, of less than a block and of several blocks.
      const std::size_t piece = std::min<std::size_t>(random() % 200, length - done);
      Md5Update(state, bytes.data() + done, piece);
      done += piece;
    }
    EXPECT_EQ(Md5Final(state), OpenSslMd5(bytes.data(), length)) << "trial " << trial;
  }
}

TEST(Md5Text, IsLowerCaseHexWithLeadingZeros) {
  struct Case {
    Md5Bytes digest;
    const char* text;
  };
  // A byte below 0x10 keeps its leading zero, 0x0a giving "0a", so the text has 32 digits for any
  // digest. The second digest has bytes such as 0x0d and 0xc0, which would show swapped
  // half-bytes.
  const Case cases[] = {
      {{0x0a, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, "0a000000000000000000000000000001"},
      {{0xff, 0xee, 0x0d, 0xc0, 0xb1, 0xa2, 0x93, 0x84, 0x75, 0x66, 0x57, 0x48, 0x39, 0x2a, 0x1b,
        0x0c},
       "ffee0dc0b1a2938475665748392a1b0c"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ascii(Md5Text(c.digest)), c.text);
}

}  // namespace
}  // namespace velmora
