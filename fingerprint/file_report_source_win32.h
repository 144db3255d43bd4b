// The report phase's view of the machine: the module files themselves, the version calls,
// signatures and trust verdicts.
#pragma once

#include <optional>

#include "fingerprint/catalog_hash.h"
#include "fingerprint/file_sections.h"
#include "fingerprint/signature_win32.h"

namespace velmora {

class SystemFileReportSource final : public FileReportSource {
 public:
  bool ReadWholeFile(const std::u16string& path, FileContent& content) override;
  VersionStrings ReadFileVersion(const std::u16string& path) override;
  bool GetSignerCertificate(const std::u16string& path, const FileBytes& file,
                            CertificateInfo& info) override;
  std::uint32_t VerifyFileTrust(const std::u16string& path, const FileBytes& file) override;
  VersionLanguages ResourceLanguages() override;

  // The catalog hash of the file from the bytes read, by the rule learnt for its kind of file;
  // while the kind's rule is not known, the platform's hash, which teaches the rule. Nothing
  // when the platform has to hash the file itself.
  std::optional<CatalogHash> CatalogHashOf(const std::u16string& path, const FileBytes& file);
  const CatalogHashRules& LearntCatalogHashRules() const { return catalogHashRules_; }

 private:
  CatalogHashRules catalogHashRules_;
};

}  // namespace velmora
