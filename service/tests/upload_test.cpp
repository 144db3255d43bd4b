/*
 * Builds scanner uploads in memory and checks what ParseUpload makes of them, then checks
 * StorableText directly. The helpers nest in the order a request is made: kGeneral and Section
 * give the text, Utf16 its bytes, Compress a zlib stream and Body the multipart form around it. A
 * test can therefore spoil exactly one layer and expect the refusal that belongs to it. The tests
 * share only constants and can run in any order.
 */
#include "service/upload.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace velmora::service {
namespace {

// The boundary must match the delimiters written out in Body, which are this value after two
// hyphens.
constexpr std::string_view kContentType = "multipart/form-data; boundary=123123123123";

// Copies the units as they lie in memory, which is little-endian on the hosts upload.cpp compiles
// for. The length comes from the view, so a null unit inside the text is kept.
std::string Utf16(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

std::string Compress(std::string_view bytes) {
  // compressBound gives the worst case; compress then sets `size` to the length used. Without the
  // resize below, the unused zeros would count as bytes after the stream.
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  out.resize(size);
  return out;
}

// The scanner's body around a compressed document.
std::string Body(std::string_view compressed) {
  // The line break before the closing delimiter belongs to the delimiter, so the parser gets back
  // exactly the compressed bytes.
  return "--123123123123\r\nContent-Disposition: form-data; name=\"SignaturesFile\";"
         " filename=\"Signatures.zip\"\r\nContent-Type: application/zip\r\n\r\n" +
         std::string(compressed) + "\r\n--123123123123--\r\n";
}

// The number is written as a single character, so it must be 0 to 9. The text starts with a line
// break but does not end with one: sections can be joined directly, and callers add the last break
// themselves.
std::u16string Section(int number, std::u16string_view md5, std::u16string_view sha1,
                       std::u16string_view company = u"Example") {
  return u"\r\n[" + std::u16string(1, static_cast<char16_t>(u'0' + number)) + u"]\r\nsig1=" +
         u"\r\nsig2=" + std::u16string(md5) + u"\r\nsig3=\r\nsig8=" + std::u16string(sha1) +
         u"\r\npath=c:\\users\\anna\\x.dll\r\nsize=-5\r\ncompany=" + std::u16string(company) +
         u"\r\ndesc=d\r\nproduct=p\r\ncopy=\r\nversion=1.0";
}

// The num line is fixed at 2, while tests use this header with one to three sections; the results
// do not depend on it.
const std::u16string kGeneral = u"[General]\r\n\r\nnum=2\r\n\r\ntraces=0\r\n\r\n";
// Both digests mix upper and lower case, so that a test sees whether they are stored in lower
// case.
const std::u16string kMd5 = u"0123456789ABCDEF0123456789abcdef";
const std::u16string kSha1 = u"0123456789abcdef0123456789ABCDEF01234567";

TEST(ParseUpload, ReadsTheScannersUpload) {
  // The second section has an unusable MD5 and a company with a line break. The company ends at
  // the break, and "Lines", which has no equals sign, becomes the one stray line expected below.
  const std::string doc = Utf16(kGeneral + Section(1, kMd5, kSha1) +
                                Section(2, u"not a hash", kSha1, u"Two\r\nLines") + u"\r\n");
  ParsedUpload upload;
  UploadError error;
  ASSERT_TRUE(ParseUpload(kContentType, Body(Compress(doc)), {}, upload, error)) << error.reason;
  ASSERT_EQ(upload.files.size(), 2u);
  EXPECT_EQ(upload.files[0].number, 1u);
  EXPECT_EQ(upload.files[0].md5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(upload.files[0].sha1, "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(upload.files[0].size, -5);  // "%d" of a file of 2 GiB or more
  // A malformed digest costs the file that hash only; the upload is still accepted.
  EXPECT_EQ(upload.files[1].md5, "");
  EXPECT_EQ(upload.files[1].company, "Two");
  EXPECT_EQ(upload.strayLines, 1u);
  EXPECT_EQ(upload.documentBytes, doc.size());
}

TEST(ParseUpload, ForgedHeaderMakesItsNumberAmbiguous) {
  // Put in as a company, this value closes section 1 early and opens a section 2 of its own, ahead
  // of the real one.
  const std::u16string forged = u"x\r\n[2]\r\nsig8=" + kSha1;
  const std::string doc =
      Utf16(kGeneral + Section(1, kMd5, kSha1, forged) + Section(2, kMd5, kSha1) + u"\r\n");
  ParsedUpload upload;
  UploadError error;
  ASSERT_TRUE(ParseUpload(kContentType, Body(Compress(doc)), {}, upload, error));
  // Section 1, the forged 2 and the real 2. Nothing tells the last two apart, so both are marked.
  ASSERT_EQ(upload.files.size(), 3u);
  EXPECT_FALSE(upload.files[0].ambiguous);
  EXPECT_TRUE(upload.files[1].ambiguous);
  EXPECT_TRUE(upload.files[2].ambiguous);
  EXPECT_EQ(upload.ambiguousSections, 2u);
}

TEST(ParseUpload, RefusesBadInputWithAReason) {
  const std::string good = Utf16(kGeneral + Section(1, kMd5, kSha1) + u"\r\n");
  const std::string compressed = Compress(good);
  const std::string body = Body(compressed);
  // Zeros compress to very little, so the body is small and only the inflated size breaks the
  // limit. That is found before the content is looked at, hence inflate_limit and not
  // not_document.
  std::string bomb(64 << 10, '\0');  // the limit below is 16 KiB
  struct Case {
    const char* what;
    std::string_view contentType;
    std::string body;
    int status;
    std::string_view counter;
  };
  // The cuts are measured from the layout of Body, whose ending after the data is 20 bytes. Taking
  // 40 removes it and part of the data; taking 3 leaves a single hyphen after the last boundary;
  // the first 60 bytes stop before the blank line that ends the headers. The UTF-8 text has 11
  // bytes and fails as an odd count, while the byte-order mark keeps the count even and fails
  // because [General] no longer comes first.
  const Case cases[] = {
      {"not multipart", "application/zip", body, 400, "bad_multipart"},
      {"no boundary", "multipart/form-data", body, 400, "bad_multipart"},
      {"cut in the data", kContentType, body.substr(0, body.size() - 40), 400,
       "truncated_multipart"},
      {"cut in the closing delimiter", kContentType, body.substr(0, body.size() - 3), 400,
       "truncated_multipart"},
      {"cut in the part headers", kContentType, body.substr(0, 60), 400, "truncated_multipart"},
      {"other part only", kContentType,
       "--123123123123\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n"
       "--123123123123--\r\n",
       400, "bad_multipart"},
      {"filename is not the name", kContentType,
       "--123123123123\r\nContent-Disposition: form-data; name=\"x\"; "
       "filename=\"SignaturesFile\"\r\n\r\n" +
           compressed + "\r\n--123123123123--\r\n",
       400, "bad_multipart"},
      {"not zlib", kContentType, Body("plain text"), 400, "bad_zlib"},
      {"cut zlib stream", kContentType, Body(compressed.substr(0, compressed.size() / 2)), 400,
       "bad_zlib"},
      {"bytes after the stream", kContentType, Body(compressed + "xx"), 400, "bad_zlib"},
      {"inflates beyond the limit", kContentType, Body(Compress(bomb)), 413, "inflate_limit"},
      {"odd byte count", kContentType, Body(Compress(good + "x")), 400, "not_utf16"},
      {"byte-order mark", kContentType, Body(Compress("\xFF\xFE" + good)), 400, "not_document"},
      {"UTF-8 document", kContentType, Body(Compress("[General]\r\n")), 400, "not_utf16"},
      {"too many sections", kContentType,
       Body(Compress(Utf16(kGeneral + Section(1, kMd5, kSha1) + Section(2, kMd5, kSha1) +
                           Section(3, kMd5, kSha1)))),
       413, "too_many_sections"},
  };
  UploadLimits limits;
  limits.maxDocumentBytes = 16 << 10;
  limits.maxSections = 2;
  for (const Case& c : cases) {
    ParsedUpload upload;
    UploadError error;
    EXPECT_FALSE(ParseUpload(c.contentType, c.body, limits, upload, error)) << c.what;
    EXPECT_EQ(error.status, c.status) << c.what;
    EXPECT_EQ(error.counter, c.counter) << c.what;
    // A reason has to stay on one line.
    EXPECT_EQ(error.reason.find('\n'), std::string::npos) << c.what;
    EXPECT_FALSE(error.reason.empty()) << c.what;
  }
  ParsedUpload upload;
  UploadError error;
  // The unspoiled body passes under the same limits, so each refusal above comes from what its
  // case changed.
  EXPECT_TRUE(ParseUpload(kContentType, body, limits, upload, error)) << error.reason;
}

// Each MD5 text in the sig2 line of a section, and what the file's md5 becomes.
TEST(ParseUpload, DigestsInEitherCaseAndNothingElse) {
  struct Case {
    std::u16string md5;
    std::string stored;
  };
  // The two non-ASCII letters are U+0161 and U+0130, whose low seven bits are 0x61 (a) and 0x30
  // (0): a table indexed by those bits alone would take them for digits. Both texts have the full
  // 32 units, so the length check does not catch them. The null is joined on separately because a
  // plain literal would end there.
  const Case cases[] = {
      {u"0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcdef"},
      {u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", std::string(32, 'f')},
      {u"0123456789abcdef0123456789abcdeg", ""},
      {u"0123456789abcdef0123456789abcde", ""},
      {u"0123456789abcdef0123456789abcdef0", ""},
      // Units whose low seven bits are a digit or a letter of one.
      {u"0123456789abcdef0123456789abcdeš", ""},
      {u"İ0123456789abcdef0123456789abcde", ""},
      {u"0123456789abcdef 0123456789abcde", ""},
      {std::u16string(u"0123456789abcdef") + u'\0' + u"0123456789abcde", ""},
  };
  for (const Case& c : cases) {
    const std::string doc = Utf16(kGeneral + Section(1, c.md5, kSha1) + u"\r\n");
    ParsedUpload upload;
    UploadError error;
    ASSERT_TRUE(ParseUpload(kContentType, Body(Compress(doc)), {}, upload, error));
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files[0].md5, c.stored) << c.stored;
    // The SHA-1 is read on its own and survives a bad MD5.
    EXPECT_EQ(upload.files[0].sha1, "0123456789abcdef0123456789abcdef01234567");
  }
}

TEST(StorableText, MakesValidUtf8WithinTheBound) {
  // Printable ASCII as it is, cut at the bound; a control character in it becomes a space.
  EXPECT_EQ(StorableText(u"Example Corporation", 64), "Example Corporation");
  EXPECT_EQ(StorableText(u"Example Corporation", 7), "Example");
  EXPECT_EQ(StorableText(u"Example\tCorp\x7F", 64), "Example Corp ");
  // "Example " takes 8 bytes and the accented letter two more; 10 is over 9, so the letter is left
  // out whole.
  EXPECT_EQ(StorableText(u"Example \u00e9", 9), "Example ");
  EXPECT_EQ(StorableText(u"Caf\u00e9 \U0001F600", 64), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
  // A null and the two unpaired surrogates each become U+FFFD, and CR and LF a space each. The
  // literals are split because b is a hexadecimal digit and would be read as part of the escape
  // before it.
  const std::u16string odd = std::u16string(u"a") + u'\0' + u"\xD800" + u"b\xDC00\r\n";
  EXPECT_EQ(StorableText(odd, 64),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\xEF\xBF\xBD  ");
  EXPECT_EQ(StorableText(u"\u00e9\u00e9\u00e9", 5), "\xC3\xA9\xC3\xA9");  // never half a character
}

}  // namespace
}  // namespace velmora::service
