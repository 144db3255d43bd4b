// String tables: reading one value, choosing the table of a language and overlaying it on
// the English texts.
#include "shell/string_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/exact_text.h"

namespace velmora {
namespace {

using testing::ExactText;
using testing::Narrow;

// A table text with the sections the program reads, in the shipped order.
const std::u16string kTable =
    u"\uFEFF[languageinfo]\r\nversion=1.0\r\n\r\n"
    u"[update]\r\nTitle=Update\r\nLine1=Old\r\n"
    u"[connection]\r\nTitle=No internet connection\r\nOK=OK\r\nTitle =blank\r\n"
    u"[scanner]\r\nInfoClean=one\\r\\ntwo\r\nFile2=%d active files\r\nEmpty=\r\n"
    u"[log]\r\ntitle=Log - Version %s\r\n";

std::optional<std::u16string> Read(std::u16string_view section, std::u16string_view key,
                                   std::u16string_view table = kTable) {
  std::u16string out = u"untouched";
  const ExactText text(table);
  const std::size_t n = ReadTableString(section, key, text, out);
  if (n == 0 && out == u"untouched") return std::nullopt;
  EXPECT_EQ(n, out.size());
  return out;
}

TEST(ReadTableString, Lookups) {
  struct Case {
    std::u16string_view section;
    std::u16string_view key;
    std::optional<std::u16string> expected;
  } cases[] = {
      {u"update", u"Title", u"Update"},
      {u"connection", u"Title", u"No internet connection"},
      {u"connection", u"Ok", u"OK"},              // keys compare without case
      {u"LOG", u"Title", u"Log - Version %s"},    // the log key spelled "title"
      {u"scanner", u"InfoClean", u"one\r\ntwo"},  // escapes
      {u"scanner", u"Empty", u""},                // found, empty: cleared
      {u"scanner", u"Missing", std::nullopt},
      {u"update", u"OK", u"OK"},             // from a later section
      {u"log", u"Line1", std::nullopt},      // never from an earlier one
      {u"nosuchsection", u"Line1", u"Old"},  // without its section: from the start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.section, c.key), c.expected) << Narrow(c.section) << "/" << Narrow(c.key);
  }
}

TEST(ReadTableString, EdgeCases) {
  // [update] without Title: the next Title in the text is the connection title.
  EXPECT_EQ(Read(u"update", u"Title", u"[update]\r\nLine1=x\r\n[connection]\r\nTitle=Conn\r\n"),
            u"Conn");
  // A blank between the key and "=" is part of the key.
  EXPECT_EQ(Read(u"update", u"Title", u"[update]\r\nTitle =x\r\n"), std::nullopt);
  EXPECT_EQ(Read(u"s", u"A", u"[s]\r\nA=a\\nb"), u"a\nb");
  EXPECT_EQ(Read(u"s", u"A", u"[s]\r\nA=a\\tb"), u"atb");
  EXPECT_EQ(Read(u"s", u"A", u"[s]\r\nA=ab\\"), u"ab\\");
  // No 259-unit cut for the texts of the tables.
  const std::u16string longValue(1000, u'v');
  EXPECT_EQ(Read(u"s", u"A", u"[s]\r\nA=" + longValue), longValue);
  EXPECT_EQ(Read(u"s", u"A", u""), std::nullopt);
}

// Tables in memory, in enumeration order.
class FakeStringTables final : public StringTableResources {
 public:
  std::vector<LanguageTable> tables;
  std::map<std::u16string, std::u16string> texts;
  std::vector<std::u16string> loaded;
  int listings = 0;

  std::vector<LanguageTable> ListTables() override {
    ++listings;
    return tables;
  }
  Utf16Text LoadTable(std::u16string_view name) override {
    loaded.emplace_back(name);
    const auto found = texts.find(std::u16string(name));
    if (found == texts.end()) return {};
    return Utf16Text(found->second.data(), found->second.size() * 2);
  }
};

// The nine shipped names with their resource languages.
FakeStringTables ShippedNames() {
  FakeStringTables fake;
  fake.tables = {{u"IDR_DE_DE_STRINGS", 0x0407}, {u"IDR_EN_US_STRINGS", 0x0409},
                 {u"IDR_ES_ES_STRINGS", 0x040A}, {u"IDR_FR_FR_STRINGS", 0x040C},
                 {u"IDR_HU_HU_STRINGS", 0x040E}, {u"IDR_NL_NL_STRINGS", 0x0413},
                 {u"IDR_PT_BR_STRINGS", 0x0416}, {u"IDR_RU_RU_STRINGS", 0x0419},
                 {u"IDR_ZH_CN_STRINGS", 0x0804}};
  return fake;
}

TEST(FindLanguageTable, ExactThenPrimaryLanguage) {
  struct Case {
    std::uint16_t language;
    std::u16string_view expected;  // empty: none
  } cases[] = {
      {0x0407, u"IDR_DE_DE_STRINGS"},
      {0x0807, u"IDR_DE_DE_STRINGS"},
      {0x0C0A, u"IDR_ES_ES_STRINGS"},
      {0x0416, u"IDR_PT_BR_STRINGS"},
      {0x0816, u"IDR_PT_BR_STRINGS"},
      {0x0404, u"IDR_ZH_CN_STRINGS"},
      {0x0804, u"IDR_ZH_CN_STRINGS"},
      {0x0C0C, u"IDR_FR_FR_STRINGS"},
      {0x0809, u"IDR_EN_US_STRINGS"},
      {0x0411, u""},
      {0x0000, u""},
  };
  FakeStringTables fake = ShippedNames();
  for (const Case& c : cases) {
    std::u16string name = u"untouched";
    const bool found = FindLanguageTable(fake, c.language, name);
    EXPECT_EQ(found, !c.expected.empty()) << c.language;
    EXPECT_EQ(name, found ? c.expected : u"untouched") << c.language;
  }
}

TEST(FindLanguageTable, EnumerationOrderDecidesTies) {
  const std::vector<LanguageTable> tables = {
      {u"PT_FIRST", 0x0816}, {u"PT_SECOND", 0x0416}, {u"PT_THIRD", 0x0416}};
  EXPECT_EQ(ChooseLanguageTable(tables, 0x0416)->name, u"PT_SECOND");  // exact beats earlier
  EXPECT_EQ(ChooseLanguageTable(tables, 0x0C16)->name, u"PT_FIRST");
  EXPECT_EQ(ChooseLanguageTable(tables, 0x0409), nullptr);
  EXPECT_EQ(ChooseLanguageTable({}, 0x0409), nullptr);
}

TEST(LoadStringTables, EnglishFirstThenTheLanguageOverIt) {
  FakeStringTables fake = ShippedNames();
  fake.texts[u"IDR_EN_US_STRINGS"] =
      u"\uFEFF[update]\r\nTitle=Update\r\nLine1=English line\r\n[log]\r\nTitle=Log %s\r\n";
  fake.texts[u"IDR_DE_DE_STRINGS"] =
      u"\uFEFF[update]\r\nTitle=Aktualisierung\r\nYes=Ja\r\n[log]\r\ntitle=Protokoll %s\r\n";
  // No byte-order mark: the first line is a section header either way.
  fake.texts[u"IDR_ES_ES_STRINGS"] = u"[update]\r\nTitle=Actualización\r\nLine1=Línea\r\n";

  StringTable german;
  LoadStringTables(fake, 0x0807, german);
  EXPECT_EQ(german[Text::kUpdateTitle], u"Aktualisierung");
  EXPECT_EQ(german[Text::kUpdateLine1], u"English line");  // the German table lacks it
  EXPECT_EQ(german[Text::kUpdateYes], u"Ja");              // the English table lacks it
  EXPECT_EQ(german[Text::kLogTitle], u"Protokoll %s");
  EXPECT_EQ(german[Text::kUpdateNo], u"");
  EXPECT_EQ(fake.loaded, (std::vector<std::u16string>{u"IDR_EN_US_STRINGS", u"IDR_DE_DE_STRINGS"}));

  StringTable spanish;
  LoadStringTables(fake, 0x0C0A, spanish);
  EXPECT_EQ(spanish[Text::kUpdateTitle], u"Actualización");
  EXPECT_EQ(spanish[Text::kUpdateLine1], u"Línea");

  // Every English variant uses the US-English table alone, whatever else there is.
  fake.loaded.clear();
  fake.listings = 0;
  fake.tables.push_back({u"IDR_EN_GB_STRINGS", 0x0809});
  fake.texts[u"IDR_EN_GB_STRINGS"] = u"[update]\r\nTitle=British\r\n";
  StringTable british;
  LoadStringTables(fake, 0x0809, british);
  EXPECT_EQ(british[Text::kUpdateTitle], u"Update");
  EXPECT_EQ(fake.loaded, std::vector<std::u16string>{u"IDR_EN_US_STRINGS"});
  EXPECT_EQ(fake.listings, 0);

  StringTable japanese;
  LoadStringTables(fake, 0x0411, japanese);
  EXPECT_EQ(japanese[Text::kUpdateTitle], u"Update");
}

TEST(LoadStringTables, MissingTablesLeaveTextsEmpty) {
  FakeStringTables fake = ShippedNames();  // names, but no texts at all
  StringTable table;
  LoadStringTables(fake, 0x0407, table);
  for (std::size_t i = 0; i < kTextCount; ++i) EXPECT_EQ(table[static_cast<Text>(i)], u"");
}

// The 79 texts of the design, the message for a copy that another one keeps from scanning,
// the note after a protected location, the message for a log that could not be written, the
// save dialog's two filter texts, where the cleaning saved what it removed, the list's note on
// an excluded location and the log's texts for a cleaning and for exclusions.
TEST(TextKeys, NinetyTwoPairsInReadingOrder) {
  ASSERT_EQ(kTextKeys.size(), 92u);
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kCleaningDialogQuarantineSaved)].key,
            u"QuarantineSaved");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kUpdateTitle)].key, u"Title");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kConnectionOk)].key, u"Ok");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kScannerCleanInfections)].key,
            u"CleanInfections");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kExitNext)].section, u"exit");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kSystemRestoreQuestion)].key,
            u"SystemRestore");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kLogScanTime)].key, u"ScanTime");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kLogSaveFailed)].section, u"log");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kLogSaveFailed)].key, u"SaveFailed");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kLogFileType)].key, u"FileType");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kLogAllFiles)].key, u"AllFiles");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kScannerExcluded)].section, u"scanner");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kLogCleaningOn)].key, u"CleaningOn");
  EXPECT_EQ(kTextKeys[static_cast<std::size_t>(Text::kLogExcludedNote)].key, u"ExcludedNote");
  std::size_t sections = 1;
  for (std::size_t i = 1; i < kTextKeys.size(); ++i) {
    sections += kTextKeys[i].section != kTextKeys[i - 1].section;
  }
  EXPECT_EQ(sections, 7u);  // each section's keys stand together
}

}  // namespace
}  // namespace velmora
