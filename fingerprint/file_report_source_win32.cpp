// Reading a module file whole, in one piece, and the platform's answers about it.
#include "fingerprint/file_report_source_win32.h"

#include <windows.h>

#include <new>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "fingerprint/signature_win32.h"
#include "fingerprint/version_resource_win32.h"

namespace velmora {

namespace {

// ReadFile takes at most 4 GiB - 1 at a time; smaller pieces keep the file cache's requests
// modest without costing calls.
constexpr DWORD kReadPiece = 64u << 20;

bool Grow(FileContent& content, std::size_t size) {
  if (size <= content.capacity && content.bytes) return true;
  content.bytes.reset();
  content.capacity = 0;
  // One byte at least, so that an empty file still has a buffer to point at.
  const std::size_t room = size == 0 ? 1 : size;
  content.bytes.reset(new (std::nothrow) std::uint8_t[room]);
  if (!content.bytes) return false;
  content.capacity = room;
  return true;
}

}  // namespace

bool SystemFileReportSource::ReadWholeFile(const std::u16string& path, FileContent& content) {
  const UniqueFile file(CreateFileW(AsWide(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) return false;
  const auto fileSize = static_cast<unsigned long long>(size.QuadPart);
  if (fileSize > SIZE_MAX || !Grow(content, static_cast<std::size_t>(fileSize))) return false;
  const auto total = static_cast<std::size_t>(fileSize);
  std::size_t done = 0;
  while (done < total) {
    const std::size_t left = total - done;
    const DWORD piece = left < kReadPiece ? static_cast<DWORD>(left) : kReadPiece;
    DWORD read = 0;
    if (!ReadFile(file.Get(), content.bytes.get() + done, piece, &read, nullptr) || read == 0)
      return false;
    done += read;
  }
  content.size = total;
  return true;
}

VersionStrings SystemFileReportSource::ReadFileVersion(const std::u16string& path) {
  FileVersionResource resource(path);
  return ReadVersionStrings(resource);
}

bool SystemFileReportSource::GetSignerCertificate(const std::u16string& path,
                                                  CertificateInfo& info) {
  return velmora::GetSignerCertificate(path, info);
}

bool SystemFileReportSource::GetCatalogSignerCertificate(const std::u16string& path,
                                                         CertificateInfo& info) {
  return velmora::GetCatalogSignerCertificate(path, info);
}

std::uint32_t SystemFileReportSource::VerifyFileTrust(const std::u16string& path) {
  return velmora::VerifyFileTrust(path);
}

VersionLanguages SystemFileReportSource::ResourceLanguages() { return CurrentVersionLanguages(); }

}  // namespace velmora
