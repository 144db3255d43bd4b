// Code signatures: the signer certificate of a file (its own signature, else that of the
// system catalog that lists it) and the Windows trust verdict.
#pragma once

#include <cstdint>
#include <string>

#include "fingerprint/certificate_info.h"

namespace velmora {

// True with `info` filled when the file's embedded signature, or the catalog that lists the
// file, has a signer certificate.
bool GetSignerCertificate(const std::u16string& path, CertificateInfo& info);

// The signer certificate of the catalog that lists the file; the file's own signature is not
// looked for (GetSignerCertificate for a file that has none).
bool GetCatalogSignerCertificate(const std::u16string& path, CertificateInfo& info);

struct CatalogLookup {
  bool made = false;           // false: the file did not open or no hash could be computed
  std::u16string catalogPath;  // empty when no catalog lists the file
};

CatalogLookup FindCatalogFile(const std::u16string& path);

// WinVerifyTrust's status for the file, through its catalog when one lists it; the check runs
// on a worker and is given up after 3 s (kTrustSystemError). A check that cannot be set up
// gives kTrustSystemError too.
std::uint32_t VerifyFileTrust(const std::u16string& path);

}  // namespace velmora
