// The report pass over the module file list, serial or on workers.
#include "fingerprint/file_sections.h"

#include <atomic>

#include "fingerprint/file_digests.h"
#include "fingerprint/image_version_resource.h"
#include "fingerprint/ordered_results.h"

namespace velmora {

namespace {

// The section names the listed path; the bytes may come from elsewhere (a 64-bit system
// file, read past file system redirection).
const std::u16string& ReadPathOf(const ModuleScan& scan, std::size_t index) {
  return index < scan.moduleReadPaths.size() && !scan.moduleReadPaths[index].empty()
             ? scan.moduleReadPaths[index]
             : scan.moduleFiles[index];
}

void WriteFileResult(ModuleScan& scan, std::uint32_t& written, const std::u16string& path,
                     std::optional<FileReport>& report) {
  if (!report) {
    scan.unscannableList += path;
    scan.unscannableList += u"\r\n";
    return;
  }
  report->sectionNumber = ++written;
  scan.sectionPaths.push_back(path);
  scan.sectionDigests.push_back({report->digests.sig2, report->digests.sig8});
  AppendFileSection(scan.sectionsText, *report);
}

}  // namespace

std::optional<FileReport> GatherFileReport(FileReportSource& source, const std::u16string& path,
                                           const std::u16string& readPath,
                                           const VersionLanguages& languages,
                                           FileContent& content) {
  // A file that is gone, locked, or shorter than it said while being read gets no section:
  // digests of part of it would name another file.
  if (!source.ReadWholeFile(readPath, content)) return std::nullopt;
  std::optional<FileReport> report(std::in_place);
  report->digests = ComputeFileDigests(content.bytes.get(), content.size);
  report->path = path;
  report->size = content.size;
  if (HasPeHeaders(content.bytes.get(), content.size)) {
    ImageVersionResource version(content.bytes.get(), content.size, languages);
    report->version = ReadVersionStrings(version);
  } else {
    report->version = source.ReadFileVersion(readPath);
  }
  const FileBytes file{content.bytes.get(), content.size, &report->digests.wholeFileSha1};
  CertificateInfo certificate;
  const bool signerFound = source.GetSignerCertificate(readPath, file, certificate);
  if (signerFound) {
    report->trustStatus = source.VerifyFileTrust(readPath, file);
    report->certificate = std::move(certificate);
  }
  return report;
}

std::uint32_t BuildFileSections(ModuleScan& scan, ScanState& state, FileReportSource& source,
                                std::u16string_view onlineLookupText, FileWorkers* workers,
                                std::size_t workerCount) {
  scan.sectionsText.clear();
  scan.unscannableList.clear();
  scan.sectionPaths.clear();
  scan.sectionDigests.clear();
  std::uint32_t written = 0;
  const VersionLanguages languages = source.ResourceLanguages();
  const std::size_t fileCount = scan.moduleFiles.size();

  std::size_t started = 0;
  // Declared before the workers start and destroyed after they are joined.
  OrderedResults<std::optional<FileReport>> results(workers != nullptr ? fileCount : 0);
  std::atomic<std::size_t> next{0};
  if (workers != nullptr && workerCount > 1 && fileCount > 1) {
    started = workers->Start(workerCount < fileCount ? workerCount : fileCount, [&] {
      FileContent content;
      for (;;) {
        const std::size_t index = next.fetch_add(1);
        if (index >= fileCount) return;
        results.Put(index, GatherFileReport(source, scan.moduleFiles[index],
                                            ReadPathOf(scan, index), languages, content));
      }
    });
  }
  if (started == 0) {
    FileContent content;
    for (std::size_t index = 0; index < fileCount; ++index) {
      const std::u16string& path = scan.moduleFiles[index];
      ReportFileProgress(state, path, onlineLookupText);
      std::optional<FileReport> report =
          GatherFileReport(source, path, ReadPathOf(scan, index), languages, content);
      WriteFileResult(scan, written, path, report);
    }
  } else {
    for (std::size_t index = 0; index < fileCount; ++index) {
      std::optional<FileReport> report = results.Take(index);
      const std::u16string& path = scan.moduleFiles[index];
      ReportFileProgress(state, path, onlineLookupText);
      WriteFileResult(scan, written, path, report);
    }
    workers->Join();
  }
  scan.sectionCount = written;
  return written;
}

}  // namespace velmora
