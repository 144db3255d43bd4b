// Code signatures: the signer certificate of a file (its own signature, else that of the
// system catalog that lists it) and the Windows trust verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fingerprint/certificate_info.h"

namespace velmora {

// The hash by which catalogs list a file, when the caller has it already (worked out from the
// bytes it read, fingerprint/catalog_hash.h); without it, the platform computes it from the
// file.
struct KnownCatalogHash {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
};

// The platform's catalog hash of the file (CryptCATAdminCalcHashFromFileHandle), at most
// kMaxCatalogHashSize bytes; false when the file does not open or no hash is computed.
inline constexpr std::size_t kMaxCatalogHashSize = 256;
struct CatalogHash {
  std::uint8_t bytes[kMaxCatalogHashSize];
  std::size_t size = 0;
};
bool PlatformCatalogHash(const std::u16string& path, CatalogHash& hash);

// True with `info` filled when the file's embedded signature, or the catalog that lists the
// file, has a signer certificate.
bool GetSignerCertificate(const std::u16string& path, CertificateInfo& info,
                          const KnownCatalogHash& known = {});

// The signer certificate of the catalog that lists the file; the file's own signature is not
// looked for (GetSignerCertificate for a file that has none).
bool GetCatalogSignerCertificate(const std::u16string& path, CertificateInfo& info,
                                 const KnownCatalogHash& known = {});

struct CatalogLookup {
  bool made = false;           // false: the file did not open or no hash could be computed
  std::u16string catalogPath;  // empty when no catalog lists the file
};

CatalogLookup FindCatalogFile(const std::u16string& path, const KnownCatalogHash& known = {});

// WinVerifyTrust's status for the file, through its catalog when one lists it; the check runs
// on a worker and is given up after 3 s (kTrustSystemError). A check that cannot be set up
// gives kTrustSystemError too.
std::uint32_t VerifyFileTrust(const std::u16string& path, const KnownCatalogHash& known = {});

}  // namespace velmora
