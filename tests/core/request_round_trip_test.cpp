// Random reports built into request documents and read back with the service's reader: the
// reader must give back exactly what the scan put in.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/exact_text.h"
#include "fingerprint/file_report.h"
#include "lookup/request_document.h"
#include "lookup/request_reader.h"

namespace velmora {
namespace {

// The seed alone decides the data, so the seed named in a failure message brings the same reports
// back on the same build. Every draw advances the one engine: an added or moved call changes all
// the values after it.
class RandomReports {
 public:
  explicit RandomReports(std::uint32_t seed) : random_(seed) {}

  std::uint32_t Below(std::uint32_t bound) { return random_() % bound; }

  // Up to `maxUnits` units: printable ASCII, letters beyond ASCII, a lone CR or LF now and
  // then (a value may hold them), never a CR LF pair, which would end the value.
  std::u16string Text(std::size_t maxUnits) {
    // Eight entries, matching the Below(8) that picks one; a longer table needs a larger bound
    // there. A value may hold '=', which also separates key from value in the document, and must
    // still read back whole.
    static constexpr char16_t kOdd[] = {u'\r', u'\n', u'=', u'[', u']', 0x00E9, 0x4E2D, 0xFF0D};
    std::u16string text;
    const std::size_t units = Below(static_cast<std::uint32_t>(maxUnits + 1));
    for (std::size_t i = 0; i < units; ++i) {
      char16_t unit = Below(8) == 0 ? kOdd[Below(8)] : static_cast<char16_t>(0x20 + Below(95));
      // A CR at the very end may stay: followed by the line's own CR LF it makes CR CR LF, where
      // the first CR LF pair begins at the second CR, so the value keeps its CR.
      if (unit == u'\n' && !text.empty() && text.back() == u'\r') unit = u'x';
      text += unit;
    }
    return text;
  }

  FileReport Report(std::uint32_t number) {
    FileReport report;
    report.sectionNumber = number;
    // Two of the digests are left empty about one time in three; their keys must still appear in
    // the section, as the count of values in the test shows.
    report.digests = {Below(3) == 0 ? u"" : Text(32), Text(32), Below(3) == 0 ? u"" : Text(32),
                      Text(40)};
    report.path = Text(259);
    // The two draws may run in either order, so which one becomes the high half is up to the
    // compiler. The test compares with the stored value, so either works.
    report.size = (static_cast<std::uint64_t>(random_()) << 32) | random_();
    report.version = {Text(40), Text(40), Text(40), Text(40), Text(20)};
    if (Below(2) == 0) {
      CertificateInfo certificate;
      certificate.keyText = Text(80);
      certificate.subjectName = Text(40);
      certificate.issuerName = Text(40);
      certificate.validFrom = random_();
      certificate.validTo = (static_cast<std::uint64_t>(random_()) << 32) | random_();
      certificate.serial = Text(40);
      certificate.keyDigest = Text(40);
      report.certificate = certificate;
      report.trustStatus = Below(3) == 0 ? kTrustSuccess : kTrustCertificateExpired;
    }
    return report;
  }

 private:
  std::mt19937 random_;
};

std::u16string Decimal(std::uint64_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The ASSERT leaves only this helper, so the caller goes on with its other keys after a missing
// one. It has to stand before `*value`, which is undefined on an empty optional.
void ExpectValue(const RequestSection& section, std::u16string_view key,
                 std::u16string_view expected, const std::string& where) {
  const auto value = section.Find(key);
  ASSERT_TRUE(value.has_value()) << where << ": no " << testing::Narrow(key);
  EXPECT_EQ(*value, expected) << where << ": " << testing::Narrow(key);
}

TEST(RequestRoundTrip, RandomReportsReadBackAsBuilt) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    RandomReports random(seed);
    std::vector<Detection> detections;
    const std::uint32_t traceDetections = random.Below(4);
    std::uint32_t traceObjects = 0;
    // Below(2) is drawn again at each check, yet at most one detection is added beyond
    // `traceDetections`. With 2, i = 0 and 1 pass whatever is drawn, i = 2 passes on a 1, and i =
    // 3 can't pass. The extra one has the same source as the others, so the builder must leave it
    // out by the count it is given.
    for (std::uint32_t i = 0; i < traceDetections + random.Below(2); ++i) {
      Detection detection{
          i + 1, random.Text(40), {}, RiskLevel::kMedium, DetectionSource::kTraceDatabase};
      const std::uint32_t locations = 1 + random.Below(3);
      for (std::uint32_t k = 0; k < locations; ++k)
        detection.locations.push_back({random.Text(259), LocationKind::kFile});
      if (i < traceDetections) traceObjects += locations;
      detections.push_back(std::move(detection));
    }
    std::vector<FileReport> reports;
    std::u16string sections;
    const std::uint32_t files = random.Below(6);
    for (std::uint32_t n = 1; n <= files; ++n) {
      reports.push_back(random.Report(n));
      AppendFileSection(sections, reports.back());
    }
    const std::u16string language = random.Text(5);
    const std::u16string refer = random.Text(30);
    const RequestGeneral general{random.Below(100000), 6, random.Below(4), language, refer, files,
                                 traceObjects};
    std::u16string document;
    BuildRequestDocument(general, detections, traceDetections, sections, document);

    const std::string where = "seed " + std::to_string(seed);
    const testing::ExactText text(document);
    const RequestReadResult read = ReadRequestDocument(text);
    ASSERT_EQ(read.error, RequestReadError::kNone) << where;
    const RequestDocument& doc = read.document;
    const RequestSection& head = doc.General();
    ExpectValue(head, u"time", Decimal(general.elapsedSeconds), where);
    ExpectValue(head, u"os", u"6." + Decimal(general.osMinor), where);
    ExpectValue(head, u"langid", language, where);
    ExpectValue(head, u"refer", refer, where);
    ExpectValue(head, u"num", Decimal(files), where);
    ExpectValue(head, u"traces", Decimal(traceObjects), where);

    ASSERT_EQ(doc.Traces().size(), traceObjects) << where;
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < traceDetections; ++i) {
      for (const DetectionLocation& location : detections[i].locations) {
        // `k` is raised before the check, so it is the 1-based number expected. Numbering runs on
        // across detections: after a first one with 2 locations, the next one's first location is
        // trace 3.
        const RequestSection& trace = doc.Traces()[k++];
        EXPECT_EQ(trace.number, k) << where;
        ExpectValue(trace, u"name", detections[i].name, where);
        ExpectValue(trace, u"path", location.text, where);
      }
    }

    ASSERT_EQ(doc.Files().size(), files) << where;
    for (std::uint32_t n = 0; n < files; ++n) {
      const FileReport& report = reports[n];
      const RequestSection& file = doc.Files()[n];
      const std::string at = where + " file " + std::to_string(n + 1);
      EXPECT_EQ(file.number, n + 1) << at;
      // Eleven keys in a plain file section, eight more with a certificate. The count catches an
      // extra key, which the lookups by name would not show.
      EXPECT_EQ(file.values.size(), report.certificate ? 19u : 11u) << at;
      ExpectValue(file, u"sig1", report.digests.sig1, at);
      ExpectValue(file, u"sig2", report.digests.sig2, at);
      ExpectValue(file, u"sig3", report.digests.sig3, at);
      ExpectValue(file, u"sig8", report.digests.sig8, at);
      ExpectValue(file, u"path", report.path, at);
      // The document carries the low 32 bits of the size as a signed number: 0x1FFFFFFFF reads
      // back as -1. Decimal() takes an unsigned value and would turn that -1 into
      // 18446744073709551615, so the text is made here.
      const auto size = static_cast<std::int32_t>(static_cast<std::uint32_t>(report.size));
      std::string sizeText = std::to_string(size);
      ExpectValue(file, u"size", std::u16string(sizeText.begin(), sizeText.end()), at);
      ExpectValue(file, u"company", report.version.company, at);
      ExpectValue(file, u"desc", report.version.desc, at);
      ExpectValue(file, u"product", report.version.product, at);
      ExpectValue(file, u"copy", report.version.copy, at);
      ExpectValue(file, u"version", report.version.version, at);
      if (!report.certificate) continue;
      const CertificateInfo& certificate = *report.certificate;
      ExpectValue(file, u"certpk", certificate.keyText, at);
      ExpectValue(file, u"certstatus", TrustStatusWord(report.trustStatus), at);
      ExpectValue(file, u"certcompany", certificate.subjectName, at);
      ExpectValue(file, u"certstart", Decimal(certificate.validFrom), at);
      ExpectValue(file, u"certend", Decimal(certificate.validTo), at);
      ExpectValue(file, u"certca", certificate.issuerName, at);
      ExpectValue(file, u"certserial", certificate.serial, at);
      ExpectValue(file, u"certsha1", certificate.keyDigest, at);
    }
  }
}

TEST(RequestRoundTrip, VersionStringWithLineBreakBecomesTwoLines) {
  RandomReports random(1);
  FileReport report = random.Report(1);
  // Whatever the seed drew, the section is left with the plain keys and no certificate.
  report.certificate.reset();
  report.version.desc = u"first\r\nsig8=forged";
  std::u16string sections;
  AppendFileSection(sections, report);
  std::u16string document;
  BuildRequestDocument({1, 6, 1, u"en-us", u"", 1, 0}, {}, 0, sections, document);
  EXPECT_NE(document.find(u"\r\ndesc=first\r\nsig8=forged\r\nproduct="), std::u16string::npos);
  const RequestReadResult read = ReadRequestDocument(document);
  ASSERT_EQ(read.error, RequestReadError::kNone);
  ASSERT_EQ(read.document.Files().size(), 1u);
  // The line cuts the value; the real digest keeps its place.
  EXPECT_EQ(read.document.Files()[0].Find(u"desc"), u"first");
  EXPECT_EQ(read.document.Files()[0].Find(u"sig8"), report.digests.sig8);
}

}  // namespace
}  // namespace velmora
