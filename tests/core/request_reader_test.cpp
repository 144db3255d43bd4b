/*
 * Checks how request text is read back into a general section, trace sections and file sections.
 * Most inputs come from AppendFileSection, the writer for file sections, or from small helpers
 * that imitate the rest of the layout, so writer and reader are held to the same format. Field
 * values can contain line breaks and so forge lines of their own; several tests fix what the
 * reader does then. The first occurrence of a key counts, a valid header opens a section, and
 * lines that fit nowhere are only counted.
 */
#include "lookup/request_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/exact_text.h"
#include "fingerprint/file_report.h"

namespace velmora {
namespace {

using testing::ExactText;
using testing::Narrow;

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Keeps the order of the values, so comparing the result also checks that the reader preserves the
// order of lines.
Pairs PairsOf(const RequestSection& section) {
  Pairs pairs;
  for (const RequestValue& value : section.values) {
    pairs.emplace_back(std::u16string(value.key), std::u16string(value.value));
  }
  return pairs;
}

// The general section and trace sections as the scanner lays them out: every line followed by
// an empty line in the general section, a blank line after each trace section.
std::u16string GeneralSection(std::u16string_view num, std::u16string_view traces) {
  // The two counts are inserted as text and are not checked against the sections a test appends
  // afterwards.
  std::u16string text = u"[General]\r\n\r\n";
  text += u"time=12\r\n\r\nos=6.1\r\n\r\nlangid=de-de\r\n\r\nrefer=\r\n\r\n";
  text += u"num=" + std::u16string(num) + u"\r\n\r\n";
  text += u"traces=" + std::u16string(traces) + u"\r\n\r\n";
  return text;
}

// Builds the number from a single digit, so k must lie between 0 and 9.
void AppendTrace(std::u16string& text, int k, std::u16string_view name, std::u16string_view path) {
  text += u"[t" + std::u16string(1, static_cast<char16_t>(u'0' + k)) + u"]\r\n";
  text += u"name=" + std::u16string(name) + u"\r\npath=" + std::u16string(path) + u"\r\n\r\n";
}

FileReport Report(std::uint32_t number) {
  FileReport report;
  report.sectionNumber = number;
  // The four digests are written as sig1, sig2, sig3 and sig8, in this order. The first and third
  // are empty on purpose, because their lines must still appear and be read back as empty values.
  report.digests = {u"", u"fedcba9876543210fedcba9876543210", u"",
                    u"0123456789ABCDEF0123456789ABCDEF01234567"};
  report.path = u"c:\\windows\\system32\\tool.dll";
  report.size = 123904;
  // Written as company, desc, product, copy and version. Together with the digests, path and size
  // that makes the 11 values of an unsigned file that later tests count on.
  report.version = {u"Example Corporation", u"Example Library", u"Example Product", u"",
                    u"1.2.3.4"};
  return report;
}

// Reads a full document with two traces and two files, the second one signed, and expects no stray
// lines: the empty lines between entries don't count as such.
TEST(ReadRequestDocument, ReadsTheScannersLayout) {
  std::u16string text = GeneralSection(u"2", u"2");
  AppendTrace(text, 1, u"adware.foo", u"C:\\Program Files\\Foo\\foo.exe");
  AppendTrace(text, 2, u"adware.foo", u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Foo");
  AppendFileSection(text, Report(1));
  FileReport signed_ = Report(2);
  CertificateInfo certificate;
  certificate.subjectName = u"Example Corporation";
  signed_.certificate = certificate;
  signed_.trustStatus = 0;
  AppendFileSection(text, signed_);
  text += u"\r\n";
  const ExactText exact(text);

  const RequestReadResult result = ReadRequestDocument(exact);
  ASSERT_EQ(result.error, RequestReadError::kNone);
  const RequestDocument& doc = result.document;
  // The empty refer stays in the list as a key with an empty value.
  EXPECT_EQ(PairsOf(doc.General()), (Pairs{{u"time", u"12"},
                                           {u"os", u"6.1"},
                                           {u"langid", u"de-de"},
                                           {u"refer", u""},
                                           {u"num", u"2"},
                                           {u"traces", u"2"}}));
  ASSERT_EQ(doc.Traces().size(), 2u);
  EXPECT_EQ(doc.Traces()[1].number, 2u);
  EXPECT_EQ(doc.Traces()[1].Find(u"path"), u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Foo");
  ASSERT_EQ(doc.Files().size(), 2u);
  EXPECT_EQ(doc.Files()[0].number, 1u);
  EXPECT_EQ(doc.Files()[0].kind, RequestSectionKind::kFile);
  EXPECT_EQ(PairsOf(doc.Files()[0]), (Pairs{{u"sig1", u""},
                                            {u"sig2", u"fedcba9876543210fedcba9876543210"},
                                            {u"sig3", u""},
                                            {u"sig8", u"0123456789ABCDEF0123456789ABCDEF01234567"},
                                            {u"path", u"c:\\windows\\system32\\tool.dll"},
                                            {u"size", u"123904"},
                                            {u"company", u"Example Corporation"},
                                            {u"desc", u"Example Library"},
                                            {u"product", u"Example Product"},
                                            {u"copy", u""},
                                            {u"version", u"1.2.3.4"}}));
  // The certificate and trust status add eight values to the 11 of an unsigned file.
  EXPECT_EQ(doc.Files()[1].values.size(), 19u);
  EXPECT_EQ(doc.Files()[1].Find(u"certcompany"), u"Example Corporation");
  // A key that does not occur gives no value at all, which a caller can tell apart from a key with
  // an empty value.
  EXPECT_EQ(doc.Files()[1].Find(u"nothere"), std::nullopt);
  EXPECT_EQ(doc.StrayLineCount(), 0u);
}

// A document without traces and files is valid, and both lists are simply empty.
TEST(ReadRequestDocument, NoFileSections) {
  const ExactText exact(GeneralSection(u"0", u"0") + u"\r\n");
  const RequestReadResult result = ReadRequestDocument(exact);
  ASSERT_EQ(result.error, RequestReadError::kNone);
  EXPECT_TRUE(result.document.Files().empty());
  EXPECT_TRUE(result.document.Traces().empty());
  EXPECT_EQ(result.document.General().Find(u"num"), u"0");
}

// A version string with line breaks writes lines of its own. A forged digest after the real
// one is dropped; the broken-off text that is no key=value line is passed over.
TEST(ReadRequestDocument, ForgedKeysCountAtTheirFirstOccurrenceOnly) {
  FileReport report = Report(1);
  // The company text breaks into four lines: the real value, a forged sig8, a forged sig2 and
  // "Inc.". The digests are written before the company, so both forged keys come second in the
  // section and lose.
  report.version.company = u"Evil Corp\r\nsig8=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\nsig2=" +
                           std::u16string(32, u'a') + u"\r\nInc.";
  report.version.version = u"1.0\r\nversion=2.0";
  std::u16string text = GeneralSection(u"2", u"0");
  AppendFileSection(text, report);
  AppendFileSection(text, Report(2));
  text += u"\r\n";
  const ExactText exact(text);

  const RequestReadResult result = ReadRequestDocument(exact);
  ASSERT_EQ(result.error, RequestReadError::kNone);
  const RequestSection& first = result.document.Files()[0];
  EXPECT_EQ(first.Find(u"sig8"), u"0123456789ABCDEF0123456789ABCDEF01234567");
  EXPECT_EQ(first.Find(u"sig2"), u"fedcba9876543210fedcba9876543210");
  EXPECT_EQ(first.Find(u"company"), u"Evil Corp");
  EXPECT_EQ(first.Find(u"version"), u"1.0");
  // The same 11 keys as in an honest report. Dropped repeats are neither kept as values nor
  // counted as stray, which is why the stray count below is only 1.
  EXPECT_EQ(first.values.size(), 11u);
  EXPECT_EQ(result.document.StrayLineCount(), 1u);  // "Inc."
  // The next section is untouched: the rule is per section.
  EXPECT_EQ(result.document.Files()[1].values.size(), 11u);
}

// A forged header is a section of its own; a repeated number stays visible to the caller.
TEST(ReadRequestDocument, ForgedHeadersMakeSectionsOfTheirOwn) {
  FileReport report = Report(1);
  // This one value yields a file section [2], a second [General] with a line under it, and a trace
  // section [t1], all ahead of the real section [2].
  report.version.version = u"1.0\r\n[2]\r\nsig8=BBBB\r\n[General]\r\nnum=9\r\n[t1]\r\nname=x";
  std::u16string text = GeneralSection(u"2", u"0");
  AppendFileSection(text, report);
  AppendFileSection(text, Report(2));
  text += u"\r\n";
  const ExactText exact(text);

  const RequestReadResult result = ReadRequestDocument(exact);
  ASSERT_EQ(result.error, RequestReadError::kNone);
  const RequestDocument& doc = result.document;
  // After the repeated header, num=9 lands neither in the general section nor in the forged [2]
  // before it; lines stay stray until the next valid header.
  EXPECT_EQ(doc.General().Find(u"num"), u"2");  // the repeated [General] opens nothing
  EXPECT_EQ(doc.StrayLineCount(), 2u);          // "[General]" and "num=9"
  // One real [1], then the forged [2], then the real [2], in document order. The reader does not
  // merge or reject equal numbers, so a caller that looks up sections by number has to handle
  // repeats.
  ASSERT_EQ(doc.Files().size(), 3u);
  EXPECT_EQ(doc.Files()[1].number, 2u);
  EXPECT_EQ(PairsOf(doc.Files()[1]), (Pairs{{u"sig8", u"BBBB"}}));
  EXPECT_EQ(doc.Files()[2].number, 2u);
  EXPECT_EQ(doc.Files()[2].Find(u"sig8"), u"0123456789ABCDEF0123456789ABCDEF01234567");
  // The forged trace section is listed although the general section says traces=0; the reader does
  // not hold the list against that count.
  ASSERT_EQ(doc.Traces().size(), 1u);
}

// The text must begin with exactly [General], followed by CR LF or the end of the text. Other
// case, a trailing space, a leading empty line or a bare LF are all refused, and a refused text
// yields no file sections.
TEST(ReadRequestDocument, RefusesWhatIsNoRequestDocument) {
  const std::u16string_view cases[] = {
      u"",
      u"[general]\r\n",
      u"[General] \r\n",
      u"\xFEFF[General]\r\n",  // a byte-order mark is not part of the format
      u"\r\n[General]\r\n",
      u"[General]\n",
      u"[Genera",
  };
  for (std::u16string_view text : cases) {
    const ExactText exact(text);
    const RequestReadResult result = ReadRequestDocument(exact);
    EXPECT_EQ(result.error, RequestReadError::kNotRequestDocument) << Narrow(text);
    EXPECT_TRUE(result.document.Files().empty());
  }
  // The end of the text closes the header line as well as CR LF does.
  const ExactText bare(u"[General]");
  EXPECT_EQ(ReadRequestDocument(bare).error, RequestReadError::kNone);
}

TEST(ReadRequestDocument, HeaderForms) {
  struct Case {
    std::u16string_view line;
    int files;  // -1: trace section
    std::uint32_t number;
  };
  // A number is written in plain decimal digits without sign, space or leading zero and must fit
  // 32 bits: 4294967295 is accepted, 4294967296 is not. Zero itself is valid. The trace prefix is
  // a lower-case t and needs a number after it.
  const Case cases[] = {
      {u"[0]", 1, 0},      {u"[7]", 1, 7},  {u"[4294967295]", 1, 4294967295u},
      {u"[t3]", -1, 3},    {u"[01]", 0, 0}, {u"[4294967296]", 0, 0},
      {u"[-1]", 0, 0},     {u"[+1]", 0, 0}, {u"[ 1]", 0, 0},
      {u"[1] ", 0, 0},     {u"[t]", 0, 0},  {u"[T1]", 0, 0},
      {u"[]", 0, 0},       {u"[", 0, 0},    {u"[12345678901]", 0, 0},
      {u"[\xFF11]", 0, 0},  // a full-width digit
  };
  for (const Case& c : cases) {
    // The sig8 line shows where the reader stands after the header: in the new section if the
    // header was valid, otherwise still in the general section.
    const ExactText exact(u"[General]\r\n" + std::u16string(c.line) + u"\r\nsig8=X\r\n");
    const RequestReadResult result = ReadRequestDocument(exact);
    ASSERT_EQ(result.error, RequestReadError::kNone);
    const RequestDocument& doc = result.document;
    if (c.files < 0) {
      ASSERT_EQ(doc.Traces().size(), 1u) << Narrow(c.line);
      EXPECT_EQ(doc.Traces()[0].number, c.number);
    } else {
      ASSERT_EQ(doc.Files().size(), static_cast<std::size_t>(c.files)) << Narrow(c.line);
      if (c.files == 1) {
        EXPECT_EQ(doc.Files()[0].number, c.number) << Narrow(c.line);
      } else {
        // Not a header: the line is stray and the key stays in the general section.
        EXPECT_EQ(doc.General().Find(u"sig8"), u"X") << Narrow(c.line);
      }
    }
  }
}

// Only CR LF ends a line; NULs, lone surrogates, lone CRs and LFs are value units like any.
TEST(ReadRequestDocument, OddUnitsStayInValues) {
  // The NUL is appended as a single unit because a string built from a literal would end at it.
  // The value also contains an equals sign, so only the first one on a line may separate key from
  // value.
  const std::u16string value = std::u16string(u"a\rb\nc") + u'\0' + u"\xD800\xDC00\xDFFF=d";
  const ExactText exact(u"[General]\r\n\r\n[1]\r\ncompany=" + value + u"\r\n\r\n");
  const RequestReadResult result = ReadRequestDocument(exact);
  ASSERT_EQ(result.error, RequestReadError::kNone);
  ASSERT_EQ(result.document.Files().size(), 1u);
  EXPECT_EQ(result.document.Files()[0].Find(u"company"), value);
}

// The text has three sections besides [General], one trace and two files. A limit of 2 fails and 3
// passes, so traces and files count together and the general section does not count.
TEST(ReadRequestDocument, SectionLimitComesFirst) {
  std::u16string text = GeneralSection(u"2", u"1");
  AppendTrace(text, 1, u"adware.foo", u"C:\\foo.exe");
  AppendFileSection(text, Report(1));
  AppendFileSection(text, Report(2));
  const ExactText exact(text);
  EXPECT_EQ(ReadRequestDocument(exact, 2).error, RequestReadError::kTooManySections);
  // Hitting the limit leaves no partial result, even though file section 1 lies within it.
  EXPECT_TRUE(ReadRequestDocument(exact, 2).document.Files().empty());
  EXPECT_EQ(ReadRequestDocument(exact, 3).error, RequestReadError::kNone);
  EXPECT_EQ(ReadRequestDocument(exact, 0).error, RequestReadError::kTooManySections);
}

// Many distinct and many repeated keys in one section: the first-occurrence set must neither
// lose keys nor take time quadratic in them.
TEST(ReadRequestDocument, LargeSections) {
  std::u16string text = u"[General]\r\n[1]";
  for (int i = 0; i < 100000; ++i) {
    // The letter comes from i % 26 and the second character from i / 26, so no pair repeats: i =
    // 27 gives b with 0x4E01. The quotient stays below 3847, which keeps the characters clear of
    // the surrogate range.
    text += u"\r\nk" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
            std::u16string(1, static_cast<char16_t>(0x4E00 + i / 26)) + u"=v";
  }
  for (int i = 0; i < 100000; ++i) text += u"\r\nsig8=again";
  // Repeats a key that section 1 has already seen, to show that the record of seen keys starts
  // afresh with each section.
  text += u"\r\n[2]\r\nsig8=two";
  const ExactText exact(text);
  const RequestReadResult result = ReadRequestDocument(exact);
  ASSERT_EQ(result.error, RequestReadError::kNone);
  ASSERT_EQ(result.document.Files().size(), 2u);
  // 100000 distinct keys plus the first sig8; the other 99999 repeats are dropped.
  EXPECT_EQ(result.document.Files()[0].values.size(), 100001u);
  EXPECT_EQ(result.document.Files()[0].values.back().value, u"again");
  EXPECT_EQ(PairsOf(result.document.Files()[1]), (Pairs{{u"sig8", u"two"}}));
}

}  // namespace
}  // namespace velmora
