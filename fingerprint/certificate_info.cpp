// The text forms of the certificate values.
#include "fingerprint/certificate_info.h"

#include "base/hash/sha1.h"

namespace velmora {

namespace {

constexpr std::uint64_t kFileTimeAt1970 = 116444736000000000ull;
constexpr std::uint64_t kFileTimeUnitsPerSecond = 10000000ull;
constexpr char16_t kUpperDigits[] = u"0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

}  // namespace

std::uint64_t FileTimeToUnixSeconds(std::uint64_t fileTime) {
  // A time before 1970 wraps round instead of going negative: a fileTime of 0 gives 1833029933770,
  // so an unset date comes out as a huge one.
  return (fileTime - kFileTimeAt1970) / kFileTimeUnitsPerSecond;
}

std::u16string SerialNumberText(const std::uint8_t* bytes, std::size_t count) {
  std::u16string text;
  text.reserve(2 * count);
  // Testing before the decrement lets the unsigned index stop at 0, and a count of 0 gives an
  // empty text. Zero bytes at the top are kept: 34 12 00 becomes "001234".
  for (std::size_t i = count; i-- > 0;) {
    text += kUpperDigits[bytes[i] >> 4];
    text += kUpperDigits[bytes[i] & 0xf];
  }
  return text;
}

void SetPublicKey(CertificateInfo& info, const std::uint8_t* bytes, std::size_t count) {
  std::u16string keyText;
  keyText.reserve(2 * count);
  // The digest is taken over the key in lower-case hex, as ASCII without a terminator.
  std::string digestInput;
  digestInput.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    keyText += kUpperDigits[bytes[i] >> 4];
    keyText += kUpperDigits[bytes[i] & 0xf];
    digestInput += kLowerDigits[bytes[i] >> 4];
    digestInput += kLowerDigits[bytes[i] & 0xf];
  }
  info.keyText = std::move(keyText);
  info.keyDigest = Sha1Text(Sha1Digest(digestInput.data(), digestInput.size()));
}

std::u16string_view TrustStatusWord(std::uint32_t status) {
  if (status == kTrustSuccess) return u"VALID";
  // Only this exact code counts as expired; kTrustSystemError, for one, falls through to INVALID.
  if (status == kTrustCertificateExpired) return u"EXPIRED";
  return u"INVALID";
}

}  // namespace velmora
