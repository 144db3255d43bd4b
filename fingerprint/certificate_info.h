// What a file's signer certificate tells the lookup service, and the trust verdict as the
// request writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

struct CertificateInfo {
  std::u16string keyText;       // subject public key bytes, two upper-case hex digits each
  std::u16string subjectName;   // friendly display name of the subject
  std::u16string issuerName;    // simple display name of the issuer
  std::uint64_t validFrom = 0;  // NotBefore, seconds since 1970-01-01 00:00:00 UTC
  std::uint64_t validTo = 0;    // NotAfter, the same
  std::u16string serial;        // most significant byte first, upper-case hex
  std::u16string keyDigest;     // SHA-1 text of the key bytes written in lower-case hex
};

// Windows FILETIME (100 ns units since 1601) to seconds since 1970, remainder dropped; the
// arithmetic is unsigned 64-bit, as the request has always carried it.
std::uint64_t FileTimeToUnixSeconds(std::uint64_t fileTime);

// The serial number as CryptoAPI stores it (least significant byte first), written most
// significant first.
std::u16string SerialNumberText(const std::uint8_t* bytes, std::size_t count);

// Sets keyText and keyDigest from the key bytes in one pass.
void SetPublicKey(CertificateInfo& info, const std::uint8_t* bytes, std::size_t count);

inline constexpr std::uint32_t kTrustSuccess = 0;
inline constexpr std::uint32_t kTrustCertificateExpired = 0x800B0101;  // CERT_E_EXPIRED
inline constexpr std::uint32_t kTrustSystemError = 0x80096001;         // TRUST_E_SYSTEM_ERROR

// "VALID", "EXPIRED" or, for every other status, "INVALID".
std::u16string_view TrustStatusWord(std::uint32_t status);

}  // namespace velmora
