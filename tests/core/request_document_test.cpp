/*
 * Checks the text a scan sends for lookup, unit by unit, and then its byte form and compression.
 * BuildRequestDocument writes the general section, one numbered section per trace location, and
 * the ready-made file sections, then closes with a line end. DocumentBytes and DocumentSize
 * present that text as raw bytes, which CompressRequestDocument packs into a zlib stream. The
 * tests unpack the stream with zlib itself and compare the result with the input.
 */
#include "lookup/request_document.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "core/exact_text.h"

namespace velmora {
namespace {

// Files every location as kFile, even a registry path; the expected documents show only its text,
// so the kind makes no difference here.
Detection Trace(std::u16string name, std::vector<std::u16string> locations) {
  Detection detection{1, std::move(name), {}, RiskLevel::kMedium, DetectionSource::kTraceDatabase};
  for (std::u16string& text : locations)
    detection.locations.push_back({std::move(text), LocationKind::kFile});
  return detection;
}

// The general section for the values used in the first test. It ends with the empty line after
// traces=0, so a row has to add the document's closing line end itself.
constexpr std::u16string_view kGeneralNoTraces =
    u"[General]\r\n\r\ntime=17\r\n\r\nos=6.1\r\n\r\nlangid=en-us\r\n\r\nrefer=quintaro\r\n\r\n"
    u"num=0\r\n\r\ntraces=0\r\n\r\n";

// Compares whole documents, because a missing or extra empty line would already change the format.
TEST(RequestDocument, LayoutCases) {
  const RequestGeneral general{17, 6, 1, u"en-us", u"quintaro", 0, 0};
  struct Case {
    const char* what;
    RequestGeneral general;
    std::vector<Detection> detections;
    // Counts the leading detections to write as traces, not their locations. In the last row it is
    // 2 while the list has three entries, so lookup.only must not appear.
    std::uint32_t traceDetections;
    std::u16string_view sections;
    std::u16string expected;
  };
  RequestGeneral twoFiles = general;
  // The builder prints this count as given; it does not count the headers in the sections text.
  twoFiles.fileSectionCount = 2;
  RequestGeneral emptyRefer = general;
  emptyRefer.refer = u"";
  emptyRefer.languageTag = u"";
  RequestGeneral fourTraces = general;
  // Matches the last row: three locations of foo plus one of bar. Section numbers run on across
  // detections, so bar gets [t4] and not [t1].
  fourTraces.traceObjectCount = 4;
  const std::vector<Case> cases = {
      {"no traces, no files: the general section and one more line end",
       general,
       {},
       0,
       u"",
       std::u16string(kGeneralNoTraces) + u"\r\n"},
      {"no traces: two empty lines before the first file section",
       twoFiles,
       {},
       0,
       u"\r\n[1]\r\nsig1=a\r\n[2]\r\nsig1=b\r\nversion=1.0\r\nline two",
       u"[General]\r\n\r\ntime=17\r\n\r\nos=6.1\r\n\r\nlangid=en-us\r\n\r\nrefer=quintaro\r\n\r\n"
       u"num=2\r\n\r\ntraces=0\r\n\r\n\r\n[1]\r\nsig1=a\r\n[2]\r\nsig1=b\r\nversion=1.0\r\nline two"
       u"\r\n"},
      {"empty refer and language still give their lines",
       emptyRefer,
       {},
       0,
       u"",
       u"[General]\r\n\r\ntime=17\r\n\r\nos=6.1\r\n\r\nlangid=\r\n\r\nrefer=\r\n\r\nnum=0\r\n\r\n"
       u"traces=0\r\n\r\n\r\n"},
      {"three locations of one detection, then one of another; later entries are not traces",
       fourTraces,
       {Trace(u"foo", {u"c:\\a", u"c:\\b", u"HKEY_LOCAL_MACHINE\\Software\\Foo"}),
        Trace(u"bar", {u"c:\\bar.exe"}), Trace(u"lookup.only", {u"c:\\x.dll"})},
       2,
       u"",
       u"[General]\r\n\r\ntime=17\r\n\r\nos=6.1\r\n\r\nlangid=en-us\r\n\r\nrefer=quintaro\r\n\r\n"
       u"num=0\r\n\r\ntraces=4\r\n\r\n"
       u"[t1]\r\nname=foo\r\npath=c:\\a\r\n\r\n"
       u"[t2]\r\nname=foo\r\npath=c:\\b\r\n\r\n"
       u"[t3]\r\nname=foo\r\npath=HKEY_LOCAL_MACHINE\\Software\\Foo\r\n\r\n"
       u"[t4]\r\nname=bar\r\npath=c:\\bar.exe\r\n\r\n"
       u"\r\n"},
  };
  for (const Case& c : cases) {
    // Starts with old text to show that the builder replaces the content of its output and does
    // not append to it.
    std::u16string document = u"old content";
    const testing::ExactText sections(c.sections);
    BuildRequestDocument(c.general, c.detections, c.traceDetections, sections, document);
    EXPECT_EQ(document, c.expected) << c.what << "\n" << testing::Narrow(document);
  }
}

TEST(RequestDocument, NumbersAndBytes) {
  // The time is the largest 32-bit unsigned value, which would come out as -1 if it were printed
  // as signed. The trace count is a million although no detections are passed, so it too is
  // printed as given.
  const RequestGeneral general{4294967295u, 10, 0, u"de", u"", 123456, 1000000};
  std::u16string document;
  BuildRequestDocument(general, {}, 0, u"", document);
  // The searches include the line end, so a number with extra digits or a suffix would not match.
  EXPECT_NE(document.find(u"time=4294967295\r\n"), std::u16string::npos);
  EXPECT_NE(document.find(u"os=10.0\r\n"), std::u16string::npos);
  EXPECT_NE(document.find(u"num=123456\r\n"), std::u16string::npos);
  EXPECT_NE(document.find(u"traces=1000000\r\n"), std::u16string::npos);
  // UTF-16 little-endian, no mark, no terminator.
  ASSERT_EQ(DocumentSize(document), document.size() * 2);
  EXPECT_EQ(DocumentBytes(document)[0], '[');
  EXPECT_EQ(DocumentBytes(document)[1], 0);
  // The last two bytes hold the final line feed, low byte first. A terminator would put a zero
  // here instead.
  EXPECT_EQ(DocumentBytes(document)[DocumentSize(document) - 2], '\n');
}

// Gives zlib one byte more room than expected. A stream that unpacks one byte too long then
// returns a longer vector and fails the caller's comparison, and one longer than that fails with a
// zlib error.
std::vector<std::uint8_t> Inflate(const CompressedDocument& compressed, std::size_t size) {
  std::vector<std::uint8_t> out(size + 1);
  // Goes in as the room available and comes back as the number of bytes written, which the resize
  // below uses.
  uLongf length = static_cast<uLongf>(out.size());
  EXPECT_EQ(
      uncompress(out.data(), &length, compressed.bytes.get(), static_cast<uLong>(compressed.size)),
      Z_OK);
  out.resize(length);
  return out;
}

TEST(RequestDocument, CompressionFitsIncompressibleInput) {
  // Random bytes do not shrink: a buffer as large as the input would not hold the stream.
  std::mt19937 random(7);
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::vector<std::uint8_t> noise(100000);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
  CompressedDocument compressed;
  ASSERT_TRUE(CompressRequestDocument(noise.data(), noise.size(), compressed));
  EXPECT_GT(compressed.size, noise.size());
  EXPECT_EQ(Inflate(compressed, noise.size()), noise);

  std::u16string document;
  BuildRequestDocument({1, 6, 1, u"en-us", u"quintaro", 0, 0}, {}, 0, u"", document);
  // Reuses the result object of the first compression, which must be replaced completely, size
  // included.
  ASSERT_TRUE(CompressRequestDocument(DocumentBytes(document), DocumentSize(document), compressed));
  EXPECT_EQ(compressed.bytes[0], 0x78);  // a zlib stream, not raw deflate
  const std::vector<std::uint8_t> inflated = Inflate(compressed, DocumentSize(document));
  EXPECT_EQ(inflated, std::vector<std::uint8_t>(DocumentBytes(document),
                                                DocumentBytes(document) + DocumentSize(document)));
}

}  // namespace
}  // namespace velmora
