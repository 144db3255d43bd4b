// The text forms of a signer certificate's values on any bytes: the serial reads back to the
// bytes most significant first, the key text to the key bytes, the key digest is the SHA-1 of
// the key in lower-case hex, the times follow the FILETIME arithmetic and the trust word is
// one of three.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/hash/sha1.h"
#include "fingerprint/certificate_info.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace velmora;

// The bytes an upper-case hex text stands for; nothing when it is not one.
std::optional<std::vector<std::uint8_t>> FromUpperHex(std::u16string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  auto digit = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint64_t fileTime = input.ConsumeIntegral<std::uint64_t>();
  const std::uint32_t status = input.ConsumeIntegral<std::uint32_t>();
  const std::vector<std::uint8_t> serial =
      input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 40));
  const std::vector<std::uint8_t> key = input.ConsumeRemainingBytes<std::uint8_t>();

  const auto serialBytes = FromUpperHex(SerialNumberText(serial.data(), serial.size()));
  VELMORA_FUZZ_CHECK(serialBytes &&
                     std::vector<std::uint8_t>(serial.rbegin(), serial.rend()) == *serialBytes);

  CertificateInfo info;
  info.subjectName = u"kept";
  SetPublicKey(info, key.data(), key.size());
  VELMORA_FUZZ_CHECK(FromUpperHex(info.keyText) == key);
  std::string lowerHex;
  for (std::uint8_t byte : key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    lowerHex += kDigits[byte >> 4];
    lowerHex += kDigits[byte & 15];
  }
  VELMORA_FUZZ_CHECK(info.keyDigest == Sha1Text(Sha1Digest(lowerHex.data(), lowerHex.size())));
  VELMORA_FUZZ_CHECK(info.subjectName == u"kept");

  // Seconds since 1970 in unsigned 64-bit arithmetic: a time before 1970 wraps.
  const std::uint64_t seconds = FileTimeToUnixSeconds(fileTime);
  VELMORA_FUZZ_CHECK(seconds == (fileTime - 116444736000000000ull) / 10000000ull);
  if (fileTime >= 116444736000000000ull) {
    VELMORA_FUZZ_CHECK(seconds * 10000000ull + 116444736000000000ull <= fileTime);
    VELMORA_FUZZ_CHECK(fileTime - (seconds * 10000000ull + 116444736000000000ull) < 10000000ull);
  }

  const std::u16string_view word = TrustStatusWord(status);
  VELMORA_FUZZ_CHECK(word == (status == 0            ? u"VALID"
                              : status == 0x800B0101 ? u"EXPIRED"
                                                     : u"INVALID"));
  return 0;
}
