/*
 * Checks the numbers and texts that a certificate's raw values become: times, the serial number,
 * the public key with its digest, and the word for a trust status. The expected key text and
 * digest are built here from the key bytes with snprintf and OpenSSL, then compared with what
 * SetPublicKey stored.
 */
#include "fingerprint/certificate_info.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

namespace velmora {
namespace {

// File times count ticks of 100 nanoseconds, so 10,000,000 of them make a second.
constexpr std::uint64_t kSecond = 10000000;
// 1 January 1970 as a file time, which counts from 1601; the conversion must give 0 for it.
constexpr std::uint64_t k1970 = 116444736000000000ull;

TEST(CertificateValues, TimesAreSecondsSince1970) {
  // 2010-01-01 00:00:00 UTC.
  EXPECT_EQ(FileTimeToUnixSeconds(k1970 + 1262304000ull * kSecond), 1262304000u);
  // Parts of a second are dropped.
  EXPECT_EQ(FileTimeToUnixSeconds(k1970 + 1262304000ull * kSecond + kSecond - 1), 1262304000u);
  EXPECT_EQ(FileTimeToUnixSeconds(k1970), 0u);
}

TEST(CertificateValues, SerialIsWrittenMostSignificantFirst) {
  // The bytes are stored least significant first, so 01 02 0A reads 0A0201, with two digits for
  // each byte.
  const std::uint8_t stored[] = {0x01, 0x02, 0x0A};
  EXPECT_EQ(SerialNumberText(stored, 3), u"0A0201");
  const std::uint8_t one[] = {0xF0};
  EXPECT_EQ(SerialNumberText(one, 1), u"F0");
  // A null pointer is accepted when the length is 0.
  EXPECT_EQ(SerialNumberText(nullptr, 0), u"");
}

TEST(CertificateValues, KeyTextAndItsDigest) {
  // The factor 37 is odd, so the first 256 bytes take each value once, including those below 0x10
  // that need a leading zero.
  std::vector<std::uint8_t> key(270);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 37 + 5);
  CertificateInfo info;
  SetPublicKey(info, key.data(), key.size());

  std::string upper;
  std::string lower;
  for (const std::uint8_t byte : key) {
    // Room for two digits and the null that snprintf appends.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    upper += pair;
    std::snprintf(pair, sizeof pair, "%02x", byte);
    lower += pair;
  }
  ASSERT_EQ(info.keyText.size(), 540u);
  EXPECT_EQ(info.keyText, std::u16string(upper.begin(), upper.end()));

  // The digest input is the 540-byte lower-case text, not the key bytes.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  ASSERT_EQ(EVP_Digest(lower.data(), lower.size(), digest, &digestLength, EVP_sha1(), nullptr), 1);
  std::string expected;
  // The digest itself is written in upper case, although its input is lower case: 20 bytes of
  // SHA-1 give 40 digits.
  for (unsigned int i = 0; i < digestLength; ++i) {
    const unsigned char byte = digest[i];
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    expected += pair;
  }
  EXPECT_EQ(info.keyDigest, std::u16string(expected.begin(), expected.end()));
}

TEST(TrustStatusWord, StatusesToWords) {
  const struct {
    std::uint32_t status;
    const char16_t* word;
  } cases[] = {
      {0, u"VALID"},
      {0x800B0101, u"EXPIRED"},  // CERT_E_EXPIRED
      {0x80096001, u"INVALID"},  // TRUST_E_SYSTEM_ERROR: the check did not finish
      {0x800B0100, u"INVALID"},  // TRUST_E_NOSIGNATURE
      {0x80096010, u"INVALID"},  // TRUST_E_BAD_DIGEST
      {0x800B0109, u"INVALID"},  // CERT_E_UNTRUSTEDROOT
      {0x800B010C, u"INVALID"},  // CERT_E_REVOKED
      {0x800B0102, u"INVALID"},  // CERT_E_VALIDITYPERIODNESTING
      {1, u"INVALID"},
  };
  // Only 0 and the expiry status have words of their own here; even 1, which has no failure bit
  // set, must give INVALID.
  for (const auto& c : cases) EXPECT_EQ(TrustStatusWord(c.status), c.word) << std::hex << c.status;
}

}  // namespace
}  // namespace velmora
