// The report phase's view of the machine: the module files themselves, the version calls,
// signatures and trust verdicts.
#pragma once

#include "fingerprint/file_sections.h"

namespace velmora {

class SystemFileReportSource final : public FileReportSource {
 public:
  bool ReadWholeFile(const std::u16string& path, FileContent& content) override;
  VersionStrings ReadFileVersion(const std::u16string& path) override;
  bool GetSignerCertificate(const std::u16string& path, CertificateInfo& info) override;
  bool GetCatalogSignerCertificate(const std::u16string& path, CertificateInfo& info) override;
  std::uint32_t VerifyFileTrust(const std::u16string& path) override;
  VersionLanguages ResourceLanguages() override;
};

}  // namespace velmora
