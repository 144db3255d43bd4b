/*
 * Checks the MD5 and SHA-1 texts that the digest code yields against OpenSSL run over the same
 * bytes. PE images are built from a layout description, which the cases then bend, and an expected
 * range says which bytes must have been hashed. sig1 covers the raw data of the first usable
 * section, sig3 its first 61 %, and sig2 and sig8 the whole file. When no section is usable the
 * section function returns false and leaves its output alone, which the tests see through preset
 * texts.
 */
#include "fingerprint/file_digests.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/pe_fixture.h"

namespace velmora {
namespace {

using pe_fixture::BuildImage;
using pe_fixture::Layout;
using pe_fixture::Section;

// Writes two characters for every digest byte, so 0x0a keeps its leading zero. Case matters
// because the texts are compared exactly, and sig8 is upper case while the others are lower case.
std::u16string OpenSslHex(const EVP_MD* type, const std::uint8_t* bytes, std::size_t length,
                          bool upperCase) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  EXPECT_EQ(EVP_Digest(bytes, length, digest, &digestLength, type, nullptr), 1);
  std::u16string text;
  for (unsigned int i = 0; i < digestLength; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, upperCase ? "%02X" : "%02x", digest[i]);
    text += static_cast<char16_t>(pair[0]);
    text += static_cast<char16_t>(pair[1]);
  }
  return text;
}

// The range must lie inside the image, as nothing here cuts it; callers pass a length already
// limited to the file end.
std::u16string ReferenceMd5(const std::vector<std::uint8_t>& image, std::size_t offset,
                            std::size_t length) {
  return OpenSslHex(EVP_md5(), image.data() + offset, length, false);
}

// Two sections with raw data well inside a 4 KiB file; the first is the one digested.
Layout TwoSections() {
  Layout layout;
  // Each entry is raw size, then raw pointer: the first section is 0x200 bytes at 0x400.
  layout.sections = {{0x200, 0x400}, {0x300, 0x600}};
  return layout;
}

struct Expected {
  std::size_t pointer;
  std::size_t length;
  std::size_t prefix;  // 61 %, rounded half up
};

struct LayoutCase {
  const char* name;
  std::function<void(Layout&)> change;
  std::optional<Expected> expected;  // unset: not a usable PE image
};

// Cases start from a fresh two-section image, so changes do not carry over. Where the first
// section is disqualified, the expected range moves to the second: 0x300 bytes at 0x600, with a
// prefix of 768 * 0.61 = 468.48, so 468.
TEST(SectionDigests, HeaderAndSectionTableCases) {
  const LayoutCase cases[] = {
      {"well formed", [](Layout&) {}, Expected{0x400, 0x200, 312}},
      {"reversed ZM magic",
       [](Layout& l) {
         l.magic[0] = 'Z';
         l.magic[1] = 'M';
       },
       Expected{0x400, 0x200, 312}},
      {"other magic", [](Layout& l) { l.magic[1] = 'X'; }, std::nullopt},
      {"e_lfanew 0", [](Layout& l) { l.newHeaderOffset = 0; }, std::nullopt},
      {"signature cut by the file end",
       [](Layout& l) { l.newHeaderOffset = static_cast<std::uint32_t>(l.fileSize - 4); },
       std::nullopt},
      {"e_lfanew beyond the file", [](Layout& l) { l.newHeaderOffset = 0x10000; }, std::nullopt},
      {"e_lfanew 0xFFFFFFF0", [](Layout& l) { l.newHeaderOffset = 0xfffffff0; }, std::nullopt},
      {"e_lfanew 0xFFFFFFFE", [](Layout& l) { l.newHeaderOffset = 0xfffffffe; }, std::nullopt},
      {"e_lfanew 0xFFFFFFFF", [](Layout& l) { l.newHeaderOffset = 0xffffffff; }, std::nullopt},
      {"signature PE\\0\\1", [](Layout& l) { l.signature[3] = 1; }, std::nullopt},
      {"signature NE", [](Layout& l) { l.signature[0] = 'N'; }, std::nullopt},
      // A 21-byte optional header puts the table inside the 92 bytes that must follow "PE".
      {"92 header bytes do not follow the signature",
       [](Layout& l) {
         l.optionalHeaderSize = 21;
         l.sections = {{10, 0x40}};
         l.fileSize = l.newHeaderOffset + 92;
       },
       std::nullopt},
      {"92 header bytes follow the signature",
       [](Layout& l) {
         l.optionalHeaderSize = 21;
         l.sections = {{10, 0x40}};
         // One byte more than the refused case above, which shows that the limit is strict: the
         // header offset plus 92 must be less than the file size. The prefix is 10 * 0.61 = 6.1,
         // so 6.
         l.fileSize = l.newHeaderOffset + 93;
       },
       Expected{0x40, 10, 6}},
      {"optional header size 0", [](Layout& l) { l.optionalHeaderSize = 0; }, std::nullopt},
      {"optional header size 20", [](Layout& l) { l.optionalHeaderSize = 20; }, std::nullopt},
      {"optional header size 21", [](Layout& l) { l.optionalHeaderSize = 21; },
       Expected{0x400, 0x200, 312}},
      {"optional header size 0xFFFF", [](Layout& l) { l.optionalHeaderSize = 0xffff; },
       std::nullopt},
      {"65535 sections", [](Layout& l) { l.sectionCount = 0xffff; }, std::nullopt},
      {"section table ends at the file end",
       [](Layout& l) {
         l.sections = {{0x50, 0x100}, {0x50, 0x100}};
         // Two entries of 40 bytes put the table's end at + 80, here equal to the file size and
         // refused; with 81 in the next case one byte follows the table and the image passes.
         l.fileSize = static_cast<std::size_t>(pe_fixture::SectionTableOffset(l) + 80);
       },
       std::nullopt},
      {"section table ends one byte before the file end",
       [](Layout& l) {
         l.sections = {{0x50, 0x100}, {0x50, 0x100}};
         l.fileSize = static_cast<std::size_t>(pe_fixture::SectionTableOffset(l) + 81);
       },
       Expected{0x100, 0x50, 49}},
      {"no sections", [](Layout& l) { l.sections.clear(); }, std::nullopt},
      {"entry point 0", [](Layout& l) { l.entryPoint = 0; }, std::nullopt},
      {"first raw pointer 0 takes the next", [](Layout& l) { l.sections[0].rawPointer = 0; },
       Expected{0x600, 0x300, 468}},
      {"first raw size 0 takes the next", [](Layout& l) { l.sections[0].rawSize = 0; },
       Expected{0x600, 0x300, 468}},
      {"first raw pointer at the file end takes the next",
       [](Layout& l) { l.sections[0].rawPointer = static_cast<std::uint32_t>(l.fileSize); },
       Expected{0x600, 0x300, 468}},
      {"no section has raw data",
       [](Layout& l) {
         // The two sections fail for different reasons, a zero pointer and a zero size, and either
         // is enough to pass a section over.
         l.sections[0].rawPointer = 0;
         l.sections[1].rawSize = 0;
       },
       std::nullopt},
      {"entries past the section count are not looked at",
       [](Layout& l) {
         // The second section would qualify, but a count of 1 ends the search before it.
         l.sections[0].rawSize = 0;
         l.sectionCount = 1;
       },
       std::nullopt},
      {"raw size past the file end is cut", [](Layout& l) { l.sections[0].rawSize = 0xffffffff; },
       Expected{0x400, 4096 - 0x400, 1874}},
      {"last byte of the file",
       [](Layout& l) {
         // Size 100 at offset 4095 of a 4096-byte file is cut to the one byte left, and 0.61
         // rounds up to a prefix of 1, not 0.
         l.sections[0] = {100, 4095};
       },
       Expected{4095, 1, 1}},
      {"1-byte section", [](Layout& l) { l.sections[0].rawSize = 1; }, Expected{0x400, 1, 1}},
      {"3-byte section", [](Layout& l) { l.sections[0].rawSize = 3; }, Expected{0x400, 3, 2}},
      {"50-byte section", [](Layout& l) { l.sections[0].rawSize = 50; }, Expected{0x400, 50, 31}},
      {"1000-byte section", [](Layout& l) { l.sections[0].rawSize = 1000; },
       Expected{0x400, 1000, 610}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout = TwoSections();
    c.change(layout);
    const std::vector<std::uint8_t> image = BuildImage(layout);
    SectionDigestTexts out{u"untouched", u"untouched"};
    const bool found = SectionDigests(image.data(), image.size(), out);
    // An assertion rather than an expectation: the lines below dereference expected, which must
    // not happen when it is unset.
    ASSERT_EQ(found, c.expected.has_value());
    if (!found) {
      EXPECT_EQ(out.sig1, u"untouched");
      EXPECT_EQ(out.sig3, u"untouched");
      continue;
    }
    EXPECT_EQ(out.sig1, ReferenceMd5(image, c.expected->pointer, c.expected->length));
    EXPECT_EQ(out.sig3, ReferenceMd5(image, c.expected->pointer, c.expected->prefix));
  }
}

TEST(SectionDigests, NotADosImage) {
  const std::string tooShort = "MZ" + std::string(62, 'x');  // 64 bytes: no room for e_lfanew
  // The last text is 65 bytes, so e_lfanew can be read, but it is four 'x' bytes, 0x78787878, far
  // beyond the end.
  const std::string cases[] = {"", "M", "MZ", tooShort, "MZ" + std::string(63, 'x')};
  for (const std::string& text : cases) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    SectionDigestTexts out{u"untouched", u"untouched"};
    EXPECT_FALSE(SectionDigests(bytes.data(), bytes.size(), out)) << text.size() << " bytes";
    EXPECT_EQ(out.sig1, u"untouched");
  }
  SectionDigestTexts out;
  EXPECT_FALSE(SectionDigests(nullptr, 0, out));
}

TEST(SectionDigests, PrefixIsTheDoubleProductRoundedHalfUp) {
  // Lengths ending in 50 are the exact halves; the large ones check the integer form holds.
  std::vector<std::size_t> lengths;
  for (std::size_t length = 1; length <= 300; ++length) lengths.push_back(length);
  for (std::size_t length : {4050u, 99999u, 100050u, 1048576u, 1234550u}) lengths.push_back(length);
  Layout layout;
  // Just large enough for the longest length tested from 0x1000 on; a smaller file would cut the
  // section and change the expected prefix.
  layout.fileSize = 0x1000 + 1234550;
  layout.sections = {{0, 0x1000}};
  std::vector<std::uint8_t> image = BuildImage(layout);
  const std::uint64_t sizeField = pe_fixture::SectionTableOffset(layout) + 16;
  for (const std::size_t length : lengths) {
    // Patches the raw size, at byte 16 of the section header, in the finished image, so it need
    // not be rebuilt for over 300 lengths.
    pe_fixture::PutLe(image, sizeField, length, 4);
    // For length 50 this is floor(30.5 + 0.5) = 31.
    const auto prefix =
        static_cast<std::size_t>(std::floor(static_cast<double>(length) * 0.61 + 0.5));
    SectionDigestTexts out;
    ASSERT_TRUE(SectionDigests(image.data(), image.size(), out));
    EXPECT_EQ(out.sig3, ReferenceMd5(image, 0x1000, prefix)) << "length " << length;
  }
}

TEST(SectionDigests, HostileHeadersStayInsideTheBuffer) {
  // Boundary values for every field read; the images are exactly as large as their size, so a
  // read past the end shows in the sanitizer build.
  std::mt19937 random(60);
  // The values near 2^32 can wrap when a header size or field offset is added in 32 bits. The
  // generator's fixed seed gives the same images in each run.
  const std::uint32_t offsets[] = {0, 1, 60, 64, 0x7fffffff, 0xfffffff0, 0xfffffffc, 0xffffffff};
  for (int trial = 0; trial < 3000; ++trial) {
    Layout layout;
    // From 65 to 464 bytes, so small that random offsets below 600 fall on both sides of the end.
    layout.fileSize = 65 + random() % 400;
    layout.fillSeed = static_cast<std::uint32_t>(random());
    layout.newHeaderOffset = random() % 2 ? offsets[random() % 8] : random() % layout.fileSize;
    layout.optionalHeaderSize =
        static_cast<std::uint16_t>(random() % 3 ? random() % 300 : random());
    layout.sectionCount = static_cast<std::uint16_t>(random() % 3 ? random() % 8 : random());
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t size = random() % 2 ? offsets[random() % 8] : random() % 600;
      const std::uint32_t pointer = random() % 2 ? offsets[random() % 8] : random() % 600;
      layout.sections.push_back({size, pointer});
    }
    const std::vector<std::uint8_t> image = BuildImage(layout);
    SectionDigestTexts out;
    // Either result is accepted here; what counts is that the call stays within the buffer. On
    // success sig1 must still be a full MD5 text of 32 digits.
    if (SectionDigests(image.data(), image.size(), out)) {
      EXPECT_EQ(out.sig1.size(), 32u);
    }
  }
}

TEST(ComputeFileDigests, WholeFileAndSectionDigests) {
  const std::vector<std::uint8_t> pe = BuildImage(TwoSections());
  const FileDigests digests = ComputeFileDigests(pe.data(), pe.size());
  EXPECT_EQ(digests.sig2, ReferenceMd5(pe, 0, pe.size()));
  EXPECT_EQ(digests.sig8, OpenSslHex(EVP_sha1(), pe.data(), pe.size(), true));
  EXPECT_EQ(digests.sig1, ReferenceMd5(pe, 0x400, 0x200));
  EXPECT_EQ(digests.sig3, ReferenceMd5(pe, 0x400, 312));

  const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'P', 'E'};
  const FileDigests plain = ComputeFileDigests(text.data(), text.size());
  EXPECT_EQ(plain.sig2, ReferenceMd5(text, 0, text.size()));
  EXPECT_EQ(plain.sig8, OpenSslHex(EVP_sha1(), text.data(), text.size(), true));
  EXPECT_TRUE(plain.sig1.empty());
  EXPECT_TRUE(plain.sig3.empty());

  // A null pointer with length 0 is valid input: the whole-file digests are still produced.
  const FileDigests empty = ComputeFileDigests(nullptr, 0);
  EXPECT_EQ(empty.sig2, u"d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(empty.sig8, u"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_TRUE(empty.sig1.empty());
  EXPECT_TRUE(empty.sig3.empty());
}

}  // namespace
}  // namespace velmora
