/*
 * Builds small PE images in memory, puts known version resources into them and compares what the
 * reader gives back with what went in. The version_fixture helpers lay out the bytes, Table makes
 * the string tables, StringsOf runs ImageVersionResource and ReadVersionStrings over an image, and
 * Joined turns the result into one comparable line. Other tests check the order in which resource
 * languages are tried, single values found by path, and the certificate entry in the image
 * headers. One test feeds in cut and altered images, where staying inside the buffer is what
 * counts.
 */
#include "fingerprint/image_version_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/version_fixture.h"
#include "core/version_language_cases.h"

namespace velmora {
namespace {

using version_fixture::Bytes;
using version_fixture::ImageWith;
using version_fixture::StringTable;
using version_fixture::VersionInfo;

StringTable Table(std::u16string key, std::u16string tag, bool withCopyright = true) {
  StringTable table{key,
                    {{u"CompanyName", u"Company " + tag},
                     {u"FileDescription", u"Description " + tag},
                     {u"ProductName", u"Product " + tag},
                     {u"FileVersion", u"1.2.3.4 " + tag}}};
  if (withCopyright)
    table.strings.insert(table.strings.begin() + 3, {u"LegalCopyright", u"(c) " + tag});
  return table;
}

// The resource is built on the caller's bytes and read before this returns, while an image passed
// as a temporary still exists. Without languages, the order tried is 0x0000, then 0x0409.
VersionStrings StringsOf(const Bytes& image, const VersionLanguages& languages = {}) {
  ImageVersionResource resource(image.data(), image.size(), languages);
  return ReadVersionStrings(resource);
}

// An absent string leaves its place empty between the bars, so an image from which nothing is read
// gives "||||".
std::u16string Joined(const VersionStrings& s) {
  return s.company + u"|" + s.desc + u"|" + s.product + u"|" + s.copy + u"|" + s.version;
}

// A translation pair names its table by eight hex digits, language then code page: 0x0409 with
// 1200 (0x04b0) gives 040904b0, and 0x0407 with 1252 (0x04e4) gives 040704e4. The pair 0x0409,
// 1252 therefore asks for 040904e4, and a table 040904b0 is not taken in its place.
TEST(ImageVersionResource, StringsOfTheChosenTranslation) {
  const struct {
    const char* name;
    Bytes image;
    std::u16string expected;
  } cases[] = {
      {"German and US English: the English table",
       ImageWith({{0x0409, VersionInfo({{0x0407, 1252}, {0x0409, 1200}},
                                       {Table(u"040704e4", u"de"), Table(u"040904b0", u"en")})}}),
       u"Company en|Description en|Product en|(c) en|1.2.3.4 en"},
      {"German only",
       ImageWith({{0x0407, VersionInfo({{0x0407, 1252}}, {Table(u"040704e4", u"de")})}}),
       u"Company de|Description de|Product de|(c) de|1.2.3.4 de"},
      {"table key in upper case",
       ImageWith({{0, VersionInfo({{0x0409, 0x04b0}}, {Table(u"040904B0", u"en")})}}),
       u"Company en|Description en|Product en|(c) en|1.2.3.4 en"},
      {"no LegalCopyright",
       ImageWith({{0, VersionInfo({{0x0409, 1200}}, {Table(u"040904b0", u"en", false)})}}),
       u"Company en|Description en|Product en||1.2.3.4 en"},
      {"the chosen translation has no table",
       ImageWith({{0, VersionInfo({{0x0409, 1252}}, {Table(u"040904b0", u"en")})}}), u"||||"},
      {"no translation value", ImageWith({{0, VersionInfo({}, {Table(u"040904b0", u"en")})}}),
       u"||||"},
      {"no version resource", ImageWith({}), u"||||"},
      {"PE32+ image",
       ImageWith({{0, VersionInfo({{0x0409, 1200}}, {Table(u"040904b0", u"x64")})}}, true),
       u"Company x64|Description x64|Product x64|(c) x64|1.2.3.4 x64"},
      {"not an image", Bytes(4096, 'x'), u"||||"},
  };
  for (const auto& c : cases) EXPECT_EQ(Joined(StringsOf(c.image)), c.expected) << c.name;
}

// The neutral resource wins over 0x0409 although it is listed second; without it 0x0409 wins. With
// neither, the first one listed is expected, here French, although 0x040c is greater than 0x0407.
TEST(ImageVersionResource, LanguageOfTheResourceItself) {
  const auto version = [](std::u16string tag) {
    return VersionInfo({{0x0409, 1200}}, {Table(u"040904b0", tag)});
  };
  EXPECT_EQ(
      StringsOf(
          ImageWith({{0x0407, version(u"de")}, {0, version(u"neutral")}, {0x0409, version(u"en")}}))
          .company,
      u"Company neutral");
  EXPECT_EQ(StringsOf(ImageWith({{0x0407, version(u"de")}, {0x0409, version(u"en")}})).company,
            u"Company en");
  EXPECT_EQ(StringsOf(ImageWith({{0x040c, version(u"fr")}, {0x0407, version(u"de")}})).company,
            u"Company fr");
}

TEST(ImageVersionResource, ResourceInTheLanguagesOfThreadUserAndSystem) {
  for (const auto& c : version_fixture::VersionLanguageCases()) {
    EXPECT_EQ(StringsOf(version_fixture::ImageInLanguages(c.resources), c.languages).company,
              u"Company " + version_fixture::LanguageTag(c.chosen))
        << c.name;
  }
}

// The low ten bits are the primary language, so 0x0407 and 0x0c07 share 0x0007, which appears
// once. In the case of four different languages the first, 0x040c, is not followed by its 0x000c,
// while 0x0809 is followed by 0x0009.
TEST(OrderVersionLanguages, EachLanguageOnceInTheOrderTried) {
  const struct {
    const char* name;
    VersionLanguages languages;
    std::vector<std::uint16_t> order;
  } cases[] = {
      {"none known", {}, {0x0000, 0x0409}},
      {"all German", version_fixture::AllIn(0x0407), {0x0000, 0x0407, 0x0007, 0x0409}},
      {"all different",
       {0x040c, 0x0407, 0x0c07, 0x0809},
       {0x0000, 0x040c, 0x0407, 0x0007, 0x0c07, 0x0809, 0x0009, 0x0409}},
      {"a neutral user language", {0, 0x0007, 0x0007, 0}, {0x0000, 0x0007, 0x0409}},
  };
  for (const auto& c : cases) {
    const VersionLanguageOrder order = OrderVersionLanguages(c.languages);
    EXPECT_EQ(std::vector<std::uint16_t>(order.languages, order.languages + order.count), c.order)
        << c.name;
  }
}

// A value whose declared length is 0: the text stored there all the same, as the version
// calls give it; with nothing stored before the end of its block, nothing, and the values
// after it are read as ever.
TEST(ImageVersionResource, ValueDeclaredWithLengthZero) {
  using version_fixture::Block;
  Bytes text;
  for (const char16_t unit : std::u16string_view(u"Declared empty")) {
    version_fixture::Put16(text, unit);
  }
  version_fixture::Put16(text, 0);
  // The two numbers given to Block are the declared length and the type, 1 for text and 0 for
  // binary. Text lengths count UTF-16 units and binary lengths count bytes, so the single
  // translation pair has length 4.
  const Bytes info = Block(
      u"VS_VERSION_INFO", {}, 0, 0,
      {Block(u"StringFileInfo", {}, 0, 1,
             {Block(u"040904b0", {}, 0, 1,
                    {Block(u"CompanyName", text, 0, 1), Block(u"FileDescription", {}, 0, 1),
                     version_fixture::String(u"ProductName", u"After nothing")})}),
       Block(u"VarFileInfo", {}, 0, 1, {Block(u"Translation", {0x09, 0x04, 0xb0, 0x04}, 4, 0)})});
  const VersionStrings strings = StringsOf(ImageWith({{0, info}}));
  EXPECT_EQ(strings.company, u"Declared empty");
  EXPECT_EQ(strings.desc, u"");
  EXPECT_EQ(strings.product, u"After nothing");
}

// The parts of a path match without regard to case but as whole keys: Company does not find
// CompanyName, and a further part after CompanyName finds nothing, as that block has no children.
TEST(FindVersionValue, ValuesAndTheirDeclaredLengths) {
  const Bytes info = VersionInfo({{0x0407, 1252}, {0x0409, 1200}}, {Table(u"040904b0", u"en")});
  const auto translation = FindVersionValue(info, u"\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation);
  EXPECT_EQ(translation->declaredLength, 8);
  // Each number is stored low byte first: 0x0407 as 07 04, and 1252, which is 0x04e4, as e4 04.
  EXPECT_EQ(Bytes(translation->bytes.begin(), translation->bytes.begin() + 8),
            (Bytes{0x07, 0x04, 0xe4, 0x04, 0x09, 0x04, 0xb0, 0x04}));
  const auto company = FindVersionValue(info, u"\\stringfileinfo\\040904B0\\COMPANYNAME");
  ASSERT_TRUE(company);
  EXPECT_EQ(company->declaredLength, 11);  // "Company en" and its terminator
  EXPECT_FALSE(FindVersionValue(info, u"\\StringFileInfo\\040904b0\\Company"));
  EXPECT_FALSE(FindVersionValue(info, u"\\StringFileInfo\\040904b0\\CompanyName\\More"));
}

TEST(ImageVersionResource, TextWithoutTerminatorEndsWithItsBlock) {
  // A value whose terminator is missing and whose block ends right after it.
  Bytes value;
  for (const char16_t unit : std::u16string_view(u"Unended")) version_fixture::Put16(value, unit);
  // The declared length 7 is just the letters of "Unended", so neither the count nor the stored
  // bytes include a terminator.
  const Bytes info = version_fixture::Block(
      u"VS_VERSION_INFO", {}, 0, 0,
      {version_fixture::Block(
           u"StringFileInfo", {}, 0, 1,
           {version_fixture::Block(u"040904b0", {}, 0, 1,
                                   {version_fixture::Block(u"CompanyName", value, 7, 1)})}),
       version_fixture::Block(
           u"VarFileInfo", {}, 0, 1,
           {version_fixture::Block(u"Translation", {0x09, 0x04, 0xb0, 0x04}, 4, 0)})});
  EXPECT_EQ(StringsOf(ImageWith({{0, info}})).company, u"Unended");
}

// Every cut and every single-byte change of an image with a version resource: the reader
// stays inside the bytes it was given (the sanitizer build checks every access).
TEST(ImageVersionResource, DamagedImagesAreReadSafely) {
  const Bytes image =
      ImageWith({{0x0409, VersionInfo({{0x0407, 1252}, {0x0409, 1200}},
                                      {Table(u"040704e4", u"de"), Table(u"040904b0", u"en")})}});
  // Stops here if the undamaged image is not read; the damaged copies below would then prove
  // little.
  ASSERT_EQ(StringsOf(image).company, u"Company en");
  for (std::size_t size = 0; size < image.size(); ++size) {
    // The copy holds exactly the cut bytes. Passing the whole image with a smaller size would hide
    // a read past the cut, since that memory would still be valid.
    StringsOf(Bytes(image.begin(), image.begin() + size));
  }
  for (std::size_t offset = 0; offset < image.size(); ++offset) {
    // A byte 0x04 becomes 0x05, 0x84 and 0xfb in turn, so sizes and offsets move by a little and
    // by a lot.
    for (const std::uint8_t flip : {0x01, 0x80, 0xff}) {
      Bytes changed = image;
      changed[offset] ^= flip;
      StringsOf(changed);
    }
  }
}

// Whether the headers tell that a file has no embedded signature: only a PE image whose data
// directory holds the certificate table's entry, with that entry empty, says so.
TEST(HasNoCertificateTable, OnlyAnEmptyEntryOfAnImageSaysSo) {
  struct Case {
    const char* what;
    bool pe32Plus;
    std::uint32_t offset, size, directoryCount;
    bool noTable;
  };
  // Where the entry exists, its size decides: offset 0x2000 with size 0 counts as empty. The entry
  // has index 4, so a directory of 4 entries, 0 to 3, does not hold it, whatever bytes lie there.
  const Case cases[] = {
      {"empty entry", false, 0, 0, 16, true},
      {"empty entry, PE32+", true, 0, 0, 16, true},
      {"a table", false, 0x2000, 0x500, 16, false},
      {"a table, PE32+", true, 0x2000, 0x500, 16, false},
      {"an offset without a size", false, 0x2000, 0, 16, true},
      {"a directory that ends before the entry", false, 0x2000, 0x500, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    version_fixture::Bytes image = version_fixture::ImageWith({}, c.pe32Plus);
    const std::uint32_t optional = image[60] | image[61] << 8;
    // 24 skips the 4-byte PE signature and the 20-byte file header. The number of directory
    // entries then lies 92 bytes into a PE32 optional header and 108 bytes into a PE32+ one.
    const std::uint32_t countField = optional + 24 + (c.pe32Plus ? 108 : 92);
    version_fixture::Set32(image, countField, c.directoryCount);
    // The entries follow the 4-byte count, eight bytes each, offset first and size four bytes
    // later; 8 * 4 skips entries 0 to 3.
    version_fixture::Set32(image, countField + 4 + 8 * 4, c.offset);
    version_fixture::Set32(image, countField + 4 + 8 * 4 + 4, c.size);
    EXPECT_EQ(HasNoCertificateTable(image.data(), image.size()), c.noTable);
  }
  // Not an image at all: nothing can be told from the bytes.
  const std::vector<std::uint8_t> text(200, 'a');
  EXPECT_FALSE(HasNoCertificateTable(text.data(), text.size()));
  EXPECT_FALSE(HasNoCertificateTable(nullptr, 0));
}

}  // namespace
}  // namespace velmora
