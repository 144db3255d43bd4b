// The values gathered for one module file and the request section they make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fingerprint/certificate_info.h"
#include "fingerprint/file_digests.h"
#include "fingerprint/version_strings.h"

namespace velmora {

struct FileReport {
  std::uint32_t sectionNumber = 0;
  FileDigests digests;
  std::u16string path;  // as the module list holds it
  std::uint64_t size = 0;
  VersionStrings version;
  std::optional<CertificateInfo> certificate;     // only for a file with a signer certificate
  std::uint32_t trustStatus = kTrustSystemError;  // meaningful only with a certificate
};

// Appends the file's section: a line end and "[n]", then one line per key (sig1, sig2, sig3,
// sig8, path, size, company, desc, product, copy, version, and with a certificate certpk,
// certstatus, certcompany, certstart, certend, certca, certserial, certsha1), each key's
// line opened by a line end. Values are written exactly as they are, without escapes.
void AppendFileSection(std::u16string& text, const FileReport& report);

}  // namespace velmora
