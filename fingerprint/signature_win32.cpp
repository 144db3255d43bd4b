// Signer certificates with CryptQueryObject and the catalog calls; trust with WinVerifyTrust.
#include "fingerprint/signature_win32.h"

// Each block needs the one before it: windows.h, then the CryptoAPI, then catalogs and trust.
#include <windows.h>

#include <wincrypt.h>

#include <mscat.h>
#include <softpub.h>
#include <wintrust.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "fingerprint/trust_worker_win32.h"

namespace velmora {

namespace {

constexpr DWORD kNameUnits = 256;
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The trust data sizes the check has always passed: the structures as first published.
constexpr DWORD kTrustDataSize = 48;
constexpr DWORD kFileInfoSize = 16;
constexpr DWORD kCatalogInfoSize = 36;
static_assert(sizeof(WINTRUST_DATA) >= kTrustDataSize);
static_assert(sizeof(WINTRUST_FILE_INFO) >= kFileInfoSize);
static_assert(sizeof(WINTRUST_CATALOG_INFO) >= kCatalogInfoSize);

UniqueFile OpenForReading(const std::u16string& path) {
  return UniqueFile(CreateFileW(AsWide(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool FileOpens(const std::u16string& path) { return OpenForReading(path).Valid(); }

// The catalog hash of the file, computed on a handle of its own.
bool HashFile(const std::u16string& path, CatalogHash& hash) {
  const UniqueFile file = OpenForReading(path);
  if (!file) return false;
  DWORD size = kMaxCatalogHashSize;
  if (!CryptCATAdminCalcHashFromFileHandle(file.Get(), &size, hash.bytes, 0) ||
      size > kMaxCatalogHashSize)
    return false;
  hash.size = size;
  return true;
}

// The caller's hash when it has one, else the file's.
bool HashFile(const std::u16string& path, const KnownCatalogHash& known, CatalogHash& hash) {
  if (known.bytes == nullptr) return HashFile(path, hash);
  if (known.size == 0 || known.size > kMaxCatalogHashSize) return false;
  std::memcpy(hash.bytes, known.bytes, known.size);
  hash.size = known.size;
  return true;
}

// The first catalog that lists the hash; an empty owner when none does.
UniqueCatalogInfo FirstCatalogFor(const UniqueCatalogAdmin& admin, CatalogHash& hash) {
  UniqueCatalogInfo catalog;
  const HCATINFO found = CryptCATAdminEnumCatalogFromHash(
      admin.Get(), hash.bytes, static_cast<DWORD>(hash.size), 0, nullptr);
  if (found != nullptr) catalog.Reset(CatalogInfoHandle{admin.Get(), found});
  return catalog;
}

std::uint64_t FileTimeValue(const FILETIME& time) {
  return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

std::u16string CertificateName(PCCERT_CONTEXT certificate, DWORD type, DWORD flags) {
  wchar_t name[kNameUnits] = {};
  const DWORD units = CertGetNameStringW(certificate, type, flags, nullptr, name, kNameUnits);
  std::size_t length = 0;
  while (length + 1 < units && length < kNameUnits && name[length] != L'\0') ++length;
  return std::u16string(AsUtf16(name), length);
}

enum class SignerResult { kNoSignature, kNoCertificate, kFound };

// The certificate of the signer of the file's own signature; `path` may be a catalog file.
// kNoSignature: the file carries no signature that can be read at all.
SignerResult SignerCertificateOf(const std::u16string& path, CertificateInfo& info) {
  UniqueCertStore store;
  UniqueCryptMessage message;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, AsWide(path.c_str()),
                        CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY,
                        0, nullptr, nullptr, nullptr, store.Receive(), message.Receive(), nullptr))
    return SignerResult::kNoSignature;

  DWORD signerSize = 0;
  if (!CryptMsgGetParam(message.Get(), CMSG_SIGNER_INFO_PARAM, 0, nullptr, &signerSize) ||
      signerSize == 0)
    return SignerResult::kNoCertificate;
  // Zero-filled, and in DWORDs so that the structure at its start is aligned.
  std::unique_ptr<DWORD[]> signerBuffer(
      new (std::nothrow) DWORD[(signerSize + sizeof(DWORD) - 1) / sizeof(DWORD)]());
  if (!signerBuffer ||
      !CryptMsgGetParam(message.Get(), CMSG_SIGNER_INFO_PARAM, 0, signerBuffer.get(), &signerSize))
    return SignerResult::kNoCertificate;
  const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(signerBuffer.get());

  CERT_INFO wanted = {};
  wanted.Issuer = signer->Issuer;
  wanted.SerialNumber = signer->SerialNumber;
  const UniqueCertContext certificate(CertFindCertificateInStore(
      store.Get(), kEncoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
  if (!certificate) return SignerResult::kNoCertificate;

  const CERT_INFO& details = *certificate.Get()->pCertInfo;
  CertificateInfo filled;
  filled.validFrom = FileTimeToUnixSeconds(FileTimeValue(details.NotBefore));
  filled.validTo = FileTimeToUnixSeconds(FileTimeValue(details.NotAfter));
  SetPublicKey(filled, details.SubjectPublicKeyInfo.PublicKey.pbData,
               details.SubjectPublicKeyInfo.PublicKey.cbData);
  filled.serial = SerialNumberText(details.SerialNumber.pbData, details.SerialNumber.cbData);
  filled.subjectName = CertificateName(certificate.Get(), CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0);
  filled.issuerName =
      CertificateName(certificate.Get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG);
  info = std::move(filled);
  return SignerResult::kFound;
}

// The path of the catalog behind a catalog context; nothing when it cannot be read.
std::optional<std::u16string> CatalogPath(HCATINFO catalog) {
  CATALOG_INFO details = {};
  details.cbStruct = sizeof details;
  if (!CryptCATCatalogInfoFromContext(catalog, &details, 0)) return std::nullopt;
  std::size_t length = 0;
  while (length < MAX_PATH && details.wszCatalogFile[length] != L'\0') ++length;
  if (length == MAX_PATH) return std::nullopt;
  return std::u16string(AsUtf16(details.wszCatalogFile), length);
}

// One WinVerifyTrust call over the job's own copies of the paths and the member tag.
class WinVerifyTrustJob final : public TrustCheckJob {
 public:
  WinVerifyTrustJob(std::wstring filePath, std::wstring catalogPath, std::wstring memberTag)
      : filePath_(std::move(filePath)),
        catalogPath_(std::move(catalogPath)),
        memberTag_(std::move(memberTag)) {}

  std::uint32_t Run() override {
    WINTRUST_FILE_INFO file = {};
    WINTRUST_CATALOG_INFO catalog = {};
    WINTRUST_DATA data = {};
    data.cbStruct = kTrustDataSize;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwStateAction = WTD_STATEACTION_IGNORE;
    if (catalogPath_.empty()) {
      file.cbStruct = kFileInfoSize;
      file.pcwszFilePath = filePath_.c_str();
      data.dwUnionChoice = WTD_CHOICE_FILE;
      data.pFile = &file;
      data.dwProvFlags = WTD_SAFER_FLAG;
    } else {
      catalog.cbStruct = kCatalogInfoSize;
      catalog.dwCatalogVersion = 0;
      catalog.pcwszCatalogFilePath = catalogPath_.c_str();
      catalog.pcwszMemberTag = memberTag_.c_str();
      catalog.pcwszMemberFilePath = filePath_.c_str();
      data.dwUnionChoice = WTD_CHOICE_CATALOG;
      data.pCatalog = &catalog;
      data.dwProvFlags = 0;
    }
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    return static_cast<std::uint32_t>(WinVerifyTrust(nullptr, &action, &data));
  }

 private:
  const std::wstring filePath_;
  const std::wstring catalogPath_;
  const std::wstring memberTag_;
};

}  // namespace

bool PlatformCatalogHash(const std::u16string& path, CatalogHash& hash) {
  return HashFile(path, hash);
}

CatalogLookup FindCatalogFile(const std::u16string& path, const KnownCatalogHash& known) {
  CatalogLookup lookup;
  // A caller that has the hash has read the file: it opened.
  if (known.bytes == nullptr && !FileOpens(path)) return lookup;
  UniqueCatalogAdmin admin;
  if (!CryptCATAdminAcquireContext(admin.Receive(), nullptr, 0)) return lookup;
  CatalogHash hash;
  if (!HashFile(path, known, hash)) return lookup;
  lookup.made = true;
  const UniqueCatalogInfo catalog = FirstCatalogFor(admin, hash);
  if (catalog) {
    if (auto catalogPath = CatalogPath(catalog.Get().info))
      lookup.catalogPath = std::move(*catalogPath);
  }
  return lookup;
}

bool GetSignerCertificate(const std::u16string& path, CertificateInfo& info,
                          const KnownCatalogHash& known) {
  const SignerResult own = SignerCertificateOf(path, info);
  if (own != SignerResult::kNoSignature) return own == SignerResult::kFound;
  return GetCatalogSignerCertificate(path, info, known);
}

bool GetCatalogSignerCertificate(const std::u16string& path, CertificateInfo& info,
                                 const KnownCatalogHash& known) {
  const CatalogLookup lookup = FindCatalogFile(path, known);
  // The catalog's own signature is the one asked; a catalog is not looked up in catalogs.
  if (!lookup.made || lookup.catalogPath.empty()) return false;
  return SignerCertificateOf(lookup.catalogPath, info) == SignerResult::kFound;
}

std::uint32_t VerifyFileTrust(const std::u16string& path, const KnownCatalogHash& known) {
  if (!FileOpens(path)) return kTrustSystemError;
  UniqueCatalogAdmin admin;
  if (!CryptCATAdminAcquireContext(admin.Receive(), nullptr, 0)) return kTrustSystemError;
  CatalogHash hash;
  if (!HashFile(path, known, hash)) return kTrustSystemError;

  // The member tag is the hash in upper-case hex.
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring memberTag;
  for (std::size_t i = 0; i < hash.size; ++i) {
    memberTag += kDigits[hash.bytes[i] >> 4];
    memberTag += kDigits[hash.bytes[i] & 0xf];
  }

  const UniqueCatalogInfo catalog = FirstCatalogFor(admin, hash);
  std::wstring catalogPath;
  if (catalog) {
    const auto found = CatalogPath(catalog.Get().info);
    // Listed in a catalog that cannot be named: no check can be set up.
    if (!found) return kTrustSystemError;
    catalogPath = ToWide(*found);
  }
  std::unique_ptr<TrustCheckJob> job(new (std::nothrow)
                                         WinVerifyTrustJob(ToWide(path), catalogPath, memberTag));
  if (!job) return kTrustSystemError;
  return RunTrustCheck(std::move(job));
}

}  // namespace velmora
