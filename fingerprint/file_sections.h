// The report phase: one request section for every module file that can be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/hash/sha1.h"
#include "detection/scan_state.h"
#include "fingerprint/certificate_info.h"
#include "fingerprint/file_report.h"
#include "fingerprint/module_scan.h"
#include "fingerprint/version_strings.h"
#include "fingerprint/workers.h"

namespace velmora {

// A whole file in memory. The buffer is kept from file to file and grows when a file needs
// more room.
struct FileContent {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t capacity = 0;  // bytes allocated
  std::size_t size = 0;      // bytes of the current file
};

// A module file as the pass read it: its bytes and their SHA-1, from which the platform's
// answers about the file may be worked out without reading it again.
struct FileBytes {
  const std::uint8_t* content = nullptr;
  std::size_t size = 0;
  const Sha1Bytes* wholeFileSha1 = nullptr;
};

// The files of the machine and what the platform says about them. With workers
// (BuildFileSections), the calls come from several threads at once, each with a FileContent
// of its own.
class FileReportSource {
 public:
  virtual ~FileReportSource() = default;
  // Reads the whole file into `content`, growing its buffer when needed. False when the file
  // cannot be opened or read in full.
  virtual bool ReadWholeFile(const std::u16string& path, FileContent& content) = 0;
  // The version strings as the platform reads them from the file; asked only for a file that
  // is not a PE image (a PE image's strings come from the bytes already read).
  virtual VersionStrings ReadFileVersion(const std::u16string& path) = 0;
  // True with `info` filled when the file, or the catalog that lists it, has a signer
  // certificate. `file` is what ReadWholeFile read of it.
  virtual bool GetSignerCertificate(const std::u16string& path, const FileBytes& file,
                                    CertificateInfo& info) = 0;
  // The trust check's status (0 when the signature is trusted).
  virtual std::uint32_t VerifyFileTrust(const std::u16string& path, const FileBytes& file) = 0;
  // The languages that choose among a file's version resources in several languages, asked
  // once per pass; none known unless the source says.
  virtual VersionLanguages ResourceLanguages() { return {}; }
};

// Everything the section of one file needs, from one read of the file at `readPath` (digests
// and, for a PE image, version strings from that copy), its signer certificate and, with one,
// the trust status. The section number is left 0. Nothing when the file cannot be read.
std::optional<FileReport> GatherFileReport(FileReportSource& source, const std::u16string& path,
                                           const std::u16string& readPath,
                                           const VersionLanguages& languages, FileContent& content);

// Goes through scan.moduleFiles in order: reports each file's progress, reads the file once
// (by its entry in scan.moduleReadPaths where that is not empty; digests and version strings
// come from that one copy), then writes its section to scan.sectionsText and its path to
// scan.sectionPaths, or, for a file that cannot be read, its path and "\r\n" to
// scan.unscannableList. Sections are numbered from 1; a file that is not read takes no number.
// Returns the number of sections, also kept in scan.sectionCount.
//
// With `workers` and a `workerCount` above 1, the files are gathered on that many threads,
// taken in list order as each thread becomes free, and written on this thread in list order
// as their turn comes: the text, the lists and the progress reports are those of the serial
// pass, each file's progress reported when its section (or unscannable line) is written.
std::uint32_t BuildFileSections(ModuleScan& scan, ScanState& state, FileReportSource& source,
                                std::u16string_view onlineLookupText,
                                FileWorkers* workers = nullptr, std::size_t workerCount = 0);

}  // namespace velmora
