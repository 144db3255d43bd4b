// Reading a module file whole, in one piece, and the platform's answers about it.
#include "fingerprint/file_report_source_win32.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "fingerprint/image_version_resource.h"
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

std::optional<CatalogHash> SystemFileReportSource::CatalogHashOf(const std::u16string& path,
                                                                 const FileBytes& file) {
  if (file.content == nullptr || file.wholeFileSha1 == nullptr) return std::nullopt;
  const CatalogHashKind kind = CatalogHashKindOf(file.content, file.size);
  const CatalogHashRule rule = catalogHashRules_.For(kind);
  if (rule == CatalogHashRule::kPlatform) return std::nullopt;
  CatalogHash hash;
  if (rule == CatalogHashRule::kUnknown) {
    if (!PlatformCatalogHash(path, hash)) return std::nullopt;
    catalogHashRules_.Learn(kind, file.content, file.size, *file.wholeFileSha1, hash.bytes,
                            hash.size);
    return hash;
  }
  const auto computed = CatalogHashByRule(rule, file.content, file.size, *file.wholeFileSha1);
  if (!computed) return std::nullopt;
  std::memcpy(hash.bytes, computed->data(), computed->size());
  hash.size = computed->size();
  return hash;
}

namespace {

KnownCatalogHash Known(const std::optional<CatalogHash>& hash) {
  return hash ? KnownCatalogHash{hash->bytes, hash->size} : KnownCatalogHash{};
}

}  // namespace

bool SystemFileReportSource::GetSignerCertificate(const std::u16string& path, const FileBytes& file,
                                                  CertificateInfo& info) {
  const std::optional<CatalogHash> hash = CatalogHashOf(path, file);
  const KnownCatalogHash known = Known(hash);
  // Most module files carry no signature of their own, which their headers already tell: the
  // platform is not asked to look for one, only the catalogs.
  return HasNoCertificateTable(file.content, file.size)
             ? velmora::GetCatalogSignerCertificate(path, info, known)
             : velmora::GetSignerCertificate(path, info, known);
}

std::uint32_t SystemFileReportSource::VerifyFileTrust(const std::u16string& path,
                                                      const FileBytes& file) {
  return velmora::VerifyFileTrust(path, Known(CatalogHashOf(path, file)));
}

VersionLanguages SystemFileReportSource::ResourceLanguages() { return CurrentVersionLanguages(); }

}  // namespace velmora
