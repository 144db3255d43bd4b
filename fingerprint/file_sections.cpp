// The report pass over the module file list.
#include "fingerprint/file_sections.h"

#include "fingerprint/file_digests.h"
#include "fingerprint/file_report.h"
#include "fingerprint/image_version_resource.h"

namespace velmora {

std::uint32_t BuildFileSections(ModuleScan& scan, ScanState& state, FileReportSource& source,
                                std::u16string_view onlineLookupText) {
  scan.sectionsText.clear();
  scan.unscannableList.clear();
  scan.sectionPaths.clear();
  scan.sectionDigests.clear();
  std::uint32_t written = 0;
  FileContent content;
  const VersionLanguages languages = source.ResourceLanguages();
  for (std::size_t index = 0; index < scan.moduleFiles.size(); ++index) {
    const std::u16string& path = scan.moduleFiles[index];
    // The section names the listed path; the bytes may come from elsewhere (a 64-bit system
    // file, read past file system redirection).
    const std::u16string& readPath =
        index < scan.moduleReadPaths.size() && !scan.moduleReadPaths[index].empty()
            ? scan.moduleReadPaths[index]
            : path;
    ReportFileProgress(state, path, onlineLookupText);
    // A file that is gone, locked, or shorter than it said while being read gets no section:
    // digests of part of it would name another file.
    if (!source.ReadWholeFile(readPath, content)) {
      scan.unscannableList += path;
      scan.unscannableList += u"\r\n";
      continue;
    }
    FileReport report;
    report.digests = ComputeFileDigests(content.bytes.get(), content.size);
    report.sectionNumber = ++written;
    scan.sectionPaths.push_back(path);
    scan.sectionDigests.push_back({report.digests.sig2, report.digests.sig8});
    report.path = path;
    report.size = content.size;
    if (HasPeHeaders(content.bytes.get(), content.size)) {
      ImageVersionResource version(content.bytes.get(), content.size, languages);
      report.version = ReadVersionStrings(version);
    } else {
      report.version = source.ReadFileVersion(readPath);
    }
    CertificateInfo certificate;
    if (source.GetSignerCertificate(readPath, certificate)) {
      report.trustStatus = source.VerifyFileTrust(readPath);
      report.certificate = std::move(certificate);
    }
    AppendFileSection(scan.sectionsText, report);
  }
  scan.sectionCount = written;
  return written;
}

}  // namespace velmora
