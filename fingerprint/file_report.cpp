// The text of one file section.
#include "fingerprint/file_report.h"

#include <string_view>

namespace velmora {

namespace {

void AppendUnsigned(std::u16string& text, std::uint64_t value) {
  char16_t digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) text += digits[--count];
}

void AppendSigned(std::u16string& text, std::int32_t value) {
  if (value < 0) text += u'-';
  // The magnitude in 64 bits, so that the most negative value has one too.
  AppendUnsigned(text, value < 0 ? 0 - static_cast<std::int64_t>(value) : value);
}

void AppendKey(std::u16string& text, std::u16string_view key, std::u16string_view value) {
  text += u"\r\n";
  text += key;
  text += u'=';
  text += value;
}

void AppendNumberKey(std::u16string& text, std::u16string_view key, std::uint64_t value) {
  text += u"\r\n";
  text += key;
  text += u'=';
  AppendUnsigned(text, value);
}

}  // namespace

void AppendFileSection(std::u16string& text, const FileReport& report) {
  text += u"\r\n[";
  AppendUnsigned(text, report.sectionNumber);
  text += u']';
  AppendKey(text, u"sig1", report.digests.sig1);
  AppendKey(text, u"sig2", report.digests.sig2);
  AppendKey(text, u"sig3", report.digests.sig3);
  AppendKey(text, u"sig8", report.digests.sig8);
  AppendKey(text, u"path", report.path);
  // The low 32 bits as a signed number: the service has always read the size that way.
  text += u"\r\nsize=";
  AppendSigned(text, static_cast<std::int32_t>(static_cast<std::uint32_t>(report.size)));
  AppendKey(text, u"company", report.version.company);
  AppendKey(text, u"desc", report.version.desc);
  AppendKey(text, u"product", report.version.product);
  AppendKey(text, u"copy", report.version.copy);
  AppendKey(text, u"version", report.version.version);
  if (!report.certificate) return;
  const CertificateInfo& certificate = *report.certificate;
  AppendKey(text, u"certpk", certificate.keyText);
  AppendKey(text, u"certstatus", TrustStatusWord(report.trustStatus));
  AppendKey(text, u"certcompany", certificate.subjectName);
  AppendNumberKey(text, u"certstart", certificate.validFrom);
  AppendNumberKey(text, u"certend", certificate.validTo);
  AppendKey(text, u"certca", certificate.issuerName);
  AppendKey(text, u"certserial", certificate.serial);
  AppendKey(text, u"certsha1", certificate.keyDigest);
}

}  // namespace velmora
