/*
 * Checks the way from a raw translation value to the five version strings. ChooseTranslation picks
 * a language and code page pair from the bytes, and VersionSubBlock spells the path of a string in
 * that pair's table. Both are tested alone; ReadVersionStrings runs against an in-memory resource
 * whose map keys must match those paths exactly.
 */
#include "fingerprint/version_strings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Writes each pair as the resource stores it, language first and low byte first: {0x0409, 1200}
// becomes 09 04 b0 04.
std::vector<std::uint8_t> Pairs(std::initializer_list<VersionTranslation> pairs) {
  std::vector<std::uint8_t> bytes;
  for (const VersionTranslation& pair : pairs) {
    for (const std::uint16_t value : {pair.language, pair.codePage}) {
      bytes.push_back(static_cast<std::uint8_t>(value));
      bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
  }
  return bytes;
}

struct TranslationCase {
  const char* name;
  std::vector<std::uint8_t> value;
  std::size_t length;  // bytes of the value that the call reports
  std::optional<VersionTranslation> expected;
};

TEST(ChooseTranslation, ByValueLength) {
  const auto german = Pairs({{0x0407, 1252}});
  const auto germanThenEnglish = Pairs({{0x0407, 1252}, {0x0409, 1200}});
  const auto germanThenFrench = Pairs({{0x0407, 1252}, {0x040c, 1252}});
  const auto threeWithEnglishLast = Pairs({{0x0407, 1252}, {0x040c, 1252}, {0x0409, 1252}});
  const auto twoEnglish = Pairs({{0x0409, 1252}, {0x0409, 1200}});
  // US English (0x0409) wins wherever it stands, the first such pair if there are several;
  // otherwise the first pair is taken. Only whole pairs of four bytes count: at length 7 the
  // second pair is in the buffer but one byte beyond the reported length, so German is chosen.
  // Below 4 there is no pair.
  const TranslationCase cases[] = {
      {"one pair", german, 4, VersionTranslation{0x0407, 1252}},
      {"one pair and three stray bytes", Pairs({{0x0407, 1252}, {0x0409, 1200}}), 7,
       VersionTranslation{0x0407, 1252}},
      {"two pairs, the second English", germanThenEnglish, 8, VersionTranslation{0x0409, 1200}},
      {"two pairs, no English", germanThenFrench, 8, VersionTranslation{0x0407, 1252}},
      {"three pairs, English last", threeWithEnglishLast, 12, VersionTranslation{0x0409, 1252}},
      {"two English pairs: the first", twoEnglish, 8, VersionTranslation{0x0409, 1252}},
      {"length 0", german, 0, std::nullopt},
      {"length 1", german, 1, std::nullopt},
      {"length 2", german, 2, std::nullopt},
      {"length 3", german, 3, std::nullopt},
  };
  for (const TranslationCase& c : cases) {
    const auto chosen = ChooseTranslation(c.value.data(), c.length);
    ASSERT_EQ(chosen.has_value(), c.expected.has_value()) << c.name;
    // Both sides are known to agree here, so an expected empty result has nothing further to
    // compare.
    if (!chosen) continue;
    EXPECT_EQ(chosen->language, c.expected->language) << c.name;
    EXPECT_EQ(chosen->codePage, c.expected->codePage) << c.name;
  }
}

TEST(VersionSubBlock, LanguageThenCodePageInLowerCaseHex) {
  EXPECT_EQ(VersionSubBlock({0x0409, 1200}, u"CompanyName"),
            u"\\StringFileInfo\\040904b0\\CompanyName");
  EXPECT_EQ(VersionSubBlock({0x0407, 1252}, u"FileVersion"),
            u"\\StringFileInfo\\040704e4\\FileVersion");
  // Each number takes four digits, padded with zeros: 0x00EF must give "00ef", or the key would
  // not match its table.
  EXPECT_EQ(VersionSubBlock({0xABCD, 0x00EF}, u"X"), u"\\StringFileInfo\\abcd00ef\\X");
}

class FakeVersionResource final : public VersionResource {
 public:
  // No value means the resource has no translation entry, which differs from an entry too short to
  // use.
  std::optional<std::vector<std::uint8_t>> translations;
  std::map<std::u16string, std::u16string> strings;

  std::optional<std::span<const std::uint8_t>> Translations() override {
    if (!translations) return std::nullopt;
    // The span points into the member above, so it holds only until translations is assigned again
    // or the fake is destroyed.
    return std::span<const std::uint8_t>(*translations);
  }
  std::optional<std::u16string> StringValue(std::u16string_view subBlock) override {
    const auto found = strings.find(std::u16string(subBlock));
    if (found == strings.end()) return std::nullopt;
    return found->second;
  }
};

TEST(ReadVersionStrings, TakesTheChosenTranslationsStrings) {
  FakeVersionResource resource;
  resource.translations = Pairs({{0x0407, 1252}, {0x0409, 1200}});
  // Both tables are filled, and each text ends in its table's key, so a string taken from the
  // wrong table shows in the comparison.
  for (const char16_t* block : {u"040704e4", u"040904b0"}) {
    const std::u16string prefix = u"\\StringFileInfo\\" + std::u16string(block) + u"\\";
    const std::u16string tag = block;
    resource.strings[prefix + u"CompanyName"] = u"Company " + tag;
    resource.strings[prefix + u"FileDescription"] = u"Description " + tag;
    resource.strings[prefix + u"ProductName"] = u"Product " + tag;
    resource.strings[prefix + u"FileVersion"] = u"1.2.3.4 " + tag;
    // LegalCopyright is missing from both.
  }
  const VersionStrings strings = ReadVersionStrings(resource);
  EXPECT_EQ(strings.company, u"Company 040904b0");
  EXPECT_EQ(strings.desc, u"Description 040904b0");
  EXPECT_EQ(strings.product, u"Product 040904b0");
  // A string missing from the chosen table reads as empty and does not affect the others.
  EXPECT_EQ(strings.copy, u"");
  EXPECT_EQ(strings.version, u"1.2.3.4 040904b0");
}

TEST(ReadVersionStrings, AllEmptyWithoutAUsableTranslation) {
  FakeVersionResource resource;
  // This would be found only if US English with code page 1200 were tried as a default, which must
  // not happen.
  resource.strings[u"\\StringFileInfo\\040904b0\\CompanyName"] = u"Unreachable";
  for (const auto& translations : {std::optional<std::vector<std::uint8_t>>{},
                                   std::optional(std::vector<std::uint8_t>{9, 4})}) {
    resource.translations = translations;
    const VersionStrings strings = ReadVersionStrings(resource);
    // The joined text is empty only if all five strings are.
    EXPECT_EQ(strings.company + strings.desc + strings.product + strings.copy + strings.version,
              u"");
  }
}

}  // namespace
}  // namespace velmora
