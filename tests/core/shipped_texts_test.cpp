// The built text resources, byte for byte as the resource script embeds them: the nine
// string tables and the skin configuration. Each table holds every text the program reads in
// its own section, with the placeholders, line breaks and trailing blanks of the English
// text; the configuration holds every key the reader asks for and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/exact_text.h"
#include "core/fake_date_time_formatter.h"
#include "shell/config_reader.h"
#include "shell/skin_config.h"
#include "shell/string_table.h"

namespace velmora {
namespace {

using testing::Narrow;

// What the tests expect of one table beyond the rules shared by them all. A table without a row in
// kTables is not looked at by any test here.
struct Shipped {
  const char* file;  // under the generated folder
  // Whether the text starts with U+FEFF. If it does, the first header begins at index 1, otherwise
  // at index 0.
  bool byteOrderMark;
  bool logKeyLowerCase;  // the [log] section spells its Title key "title"
  const char* langid;    // as [languageinfo] states it
};

// The rows record real differences between the files: the Spanish table has no byte-order mark,
// and the German and Hungarian ones write "title" in lower case.
constexpr Shipped kTables[] = {
    {"strings_de_DE.bin", true, true, "0407"},   {"strings_en_US.bin", true, false, "0409"},
    {"strings_es_ES.bin", false, false, "040A"}, {"strings_fr_FR.bin", true, false, "040C"},
    {"strings_hu_HU.bin", true, true, "040E"},   {"strings_nl_NL.bin", true, false, "0413"},
    {"strings_pt_BR.bin", true, false, "0416"},  {"strings_ru_RU.bin", true, false, "0419"},
    {"strings_zh_CN.bin", true, false, "0804"},
};

// Reads in binary mode so that CR LF reaches the tests untouched, and keeps a leading byte-order
// mark in the result. A file that cannot be opened gives an empty text, which the byte-rule tests
// reject. byteCount is the size before conversion, since an odd byte at the end could not be seen
// in 16-bit units.
std::u16string LoadGenerated(const std::string& file, std::size_t* byteCount = nullptr) {
  std::ifstream in(std::string(VELMORA_TEST_GENERATED_DIR) + "/" + file, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (byteCount) *byteCount = bytes.size();
  const Utf16Text text(bytes.data(), bytes.size());
  return std::u16string(text.View());
}

// An independent reading of the line structure: section -> raw key -> raw value.
using Sections = std::map<std::u16string, std::map<std::u16string, std::u16string>>;

// Splits without the program's own reader, so a mistake there cannot hide one in the resource.
// Keys keep their spelling and values their blanks. When order is given it receives the headers as
// they appear, a repeated one twice, while the map merges repeated sections.
Sections SplitLines(std::u16string_view text, std::vector<std::u16string>* order = nullptr) {
  Sections sections;
  std::u16string current;
  std::size_t start = 0;
  // "<=" lets the last line be handled when no line break follows it. A text that ends in CR LF
  // gives one more, empty line, which is accepted.
  while (start <= text.size()) {
    std::size_t end = text.find(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view line = text.substr(start, end - start);
    // Without this the first header would not begin with "[" and would be reported as a stray
    // line.
    if (!line.empty() && line[0] == u'\uFEFF') line.remove_prefix(1);
    if (!line.empty() && line.front() == u'[' && line.back() == u']') {
      current = std::u16string(line.substr(1, line.size() - 2));
      if (order) order->push_back(current);
      // Creates the entry even if no key follows, so an empty section still shows up in the map.
      sections[current];
    } else if (const std::size_t eq = line.find(u'='); eq != std::u16string_view::npos) {
      // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c". emplace does not
      // replace an existing key, and its false result exposes the duplicate. Spelling counts here:
      // "OK" and "Ok" are two keys.
      EXPECT_TRUE(sections[current].emplace(line.substr(0, eq), line.substr(eq + 1)).second)
          << "a key twice in [" << Narrow(current) << "]: " << Narrow(line.substr(0, eq));
    } else {
      EXPECT_TRUE(line.empty()) << "a line that is neither header nor value: " << Narrow(line);
    }
    // Steps over CR LF. After the last line this lands beyond the end of the text and stops the
    // loop.
    start = end + 2;
  }
  return sections;
}

// The placeholders of a text in order: "%d", "%s" and "%%".
std::u16string Placeholders(std::u16string_view text) {
  std::u16string found;
  // Stops one short of the end because a placeholder needs two characters; a single "%" at the
  // very end is not collected.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == u'%') {
      found += text.substr(i, 2);
      // Skips the second character, so that "%%d" counts as "%%" followed by a plain "d" and not
      // as "%%" and "%d".
      ++i;
    }
  }
  return found;
}

// Counts line feeds and adds one, so an empty text is one line and "a\r\nb" is two.
std::size_t Lines(std::u16string_view text) {
  std::size_t lines = 1;
  for (char16_t c : text) lines += c == u'\n';
  return lines;
}

// Checks the pair from both sides: each CR needs an LF after it and each LF a CR before it. Zero
// characters are refused anywhere, a byte-order mark anywhere but at index 0.
void ExpectCrLfOnly(std::u16string_view text, const char* file) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == u'\n') << file;
    }
    if (text[i] == u'\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == u'\r') << file;
    }
    EXPECT_NE(text[i], u'\0') << file;
    if (i > 0) {
      EXPECT_NE(text[i], u'\uFEFF') << file << ": a byte-order mark inside the text";
    }
  }
}

TEST(ShippedStringTables, ByteRules) {
  for (const Shipped& table : kTables) {
    std::size_t bytes = 0;
    const std::u16string text = LoadGenerated(table.file, &bytes);
    // Stops the test here, because the lines below look at the first characters.
    ASSERT_FALSE(text.empty()) << table.file;
    // An odd size would mean half a UTF-16 unit at the end of the file.
    EXPECT_EQ(bytes % 2, 0u) << table.file;
    EXPECT_EQ(text[0] == u'\uFEFF', table.byteOrderMark) << table.file;
    // The text opens directly with a section header, with no blank line before it.
    EXPECT_EQ(text[table.byteOrderMark ? 1 : 0], u'[') << table.file;
    ExpectCrLfOnly(text, table.file);
  }
}

TEST(ShippedStringTables, EveryTextInItsOwnSection) {
  // The English table is the reference for placeholders, line counts and trailing blanks. The loop
  // also reaches the English file itself, where those comparisons hold by themselves and the
  // remaining checks do the work.
  const std::u16string englishText = LoadGenerated("strings_en_US.bin");
  for (const Shipped& table : kTables) {
    SCOPED_TRACE(table.file);
    const std::u16string text = LoadGenerated(table.file);
    std::vector<std::u16string> order;
    // Not const, because the lookups below use operator[]. A missing section then appears as an
    // empty one and fails the expectation instead of throwing.
    Sections sections = SplitLines(text, &order);
    EXPECT_EQ(order.front(), u"languageinfo");
    for (const char16_t* key :
         {u"version", u"langid", u"language", u"languagelocal", u"author", u"email", u"date"}) {
      EXPECT_TRUE(sections[u"languageinfo"].count(key)) << Narrow(key);
    }
    // Widens the four ASCII characters of the id to UTF-16 for the comparison.
    const std::u16string langid(table.langid, table.langid + 4);
    EXPECT_EQ(sections[u"languageinfo"][u"langid"], langid);
    // The spellings the program finds only because keys compare without case.
    EXPECT_TRUE(sections[u"connection"].count(u"OK"));
    EXPECT_TRUE(sections[u"log"].count(table.logKeyLowerCase ? u"title" : u"Title"));

    std::size_t read = 0;
    for (const TextKey& key : kTextKeys) {
      SCOPED_TRACE(Narrow(key.section) + "/" + Narrow(key.key));
      // Present in its own section, not found by running on into a later one.
      const std::map<std::u16string, std::u16string>& own = sections[std::u16string(key.section)];
      // The map holds the keys as spelled in the file, so both names are folded before they are
      // compared, and "title" answers for "Title".
      bool inOwnSection = false;
      for (const auto& [name, value] : own) {
        std::u16string folded = name;
        for (char16_t& c : folded) c = FoldAsciiCase(c);
        std::u16string wanted(key.key);
        for (char16_t& c : wanted) c = FoldAsciiCase(c);
        inOwnSection |= folded == wanted;
      }
      EXPECT_TRUE(inOwnSection);

      std::u16string value;
      std::u16string englishValue;
      const testing::ExactText exact(text);
      EXPECT_GT(ReadTableString(key.section, key.key, exact, value), 0u);
      // The result is not checked here; a missing English text fails at the line above when the
      // loop is at the English table.
      ReadTableString(key.section, key.key, englishText, englishValue);
      // Kind and order both count: a translation with "%s" before "%d" fails if the English text
      // has them the other way round.
      EXPECT_EQ(Placeholders(value), Placeholders(englishValue));
      // The number of lines has to agree with the English text, though the breaks may fall between
      // other words.
      EXPECT_EQ(Lines(value), Lines(englishValue));
      if (!englishValue.empty() && englishValue.back() == u' ') {
        // The log's captions run into their values; a full-width colon spaces itself.
        EXPECT_TRUE(value.back() == u' ' || value.back() == u'\uFF1A');
      }
      // Counts the texts that came back with content. The comparison after the loop fails if one
      // was empty or if kTextKeys and kTextCount disagree.
      read += !value.empty();
    }
    EXPECT_EQ(read, kTextCount);
  }
}

TEST(ShippedStringTables, EnglishTextsAsTheProgramShowsThem) {
  StringTable table;
  ReadStringTable(LoadGenerated("strings_en_US.bin"), table);
  EXPECT_EQ(table[Text::kScannerWindowTitle], u"Quintaro Velmora");
  EXPECT_EQ(table[Text::kConnectionOk], u"OK");
  // The table keeps texts unfilled; "%d" is still in place after reading.
  EXPECT_EQ(table[Text::kScannerAttention2], u"ATTENTION: %d INFECTIONS FOUND!");
  EXPECT_EQ(table[Text::kScannerTracesScanned], u"Malware Traces scanned: %d");
  // Easily mixed up: the scanner's "Next" text reads "Exit", while the exit page's reads "Next".
  EXPECT_EQ(table[Text::kScannerNext], u"Exit");
  EXPECT_EQ(table[Text::kExitNext], u"Next");
  EXPECT_EQ(table[Text::kExitRescan], u"Scan this PC once again in 30 days");
  EXPECT_EQ(table[Text::kLogTitle], u"Quintaro Velmora - Version %s");
  // The trailing blank belongs to the text and has to survive the reading.
  EXPECT_EQ(table[Text::kLogLastUpdate], u"Last update: ");
  EXPECT_EQ(table[Text::kCleaningDialogCleanedAllTitle], u"Cleaned all");
  EXPECT_EQ(table[Text::kSystemRestorePointName], u"Quintaro Velmora Cleaning");
  EXPECT_EQ(table[Text::kSystemRestoreDisabled],
            u"System restore is disabled on this system.\r\n\r\nPlease enable system restore "
            u"then press OK,\r\nor press cancel to clean infections without creating a system "
            u"restore point.");
  // Four lines, that is three line breaks inside the text.
  EXPECT_EQ(Lines(table[Text::kScannerInfoInfected]), 4u);
  EXPECT_EQ(Placeholders(table[Text::kScannerInfoInfected]), u"%d");
  EXPECT_EQ(Placeholders(table[Text::kScannerInfoInfectedNoCleaning]), u"%d");
  EXPECT_EQ(Placeholders(table[Text::kScannerCopyrightText]), u"%s");
  EXPECT_NE(table[Text::kScannerCopyrightText].find(u" - Last update: %s"), std::u16string::npos);
}

TEST(ShippedSkinConfig, ByteRulesAndSections) {
  std::size_t bytes = 0;
  const std::u16string text = LoadGenerated("skin_config.bin", &bytes);
  // Needed before the calls to back() below, and rules out a text holding nothing but the
  // byte-order mark.
  ASSERT_GT(text.size(), 1u);
  EXPECT_EQ(bytes % 2, 0u);
  // Ten units: the byte-order mark and the nine characters of "[General]".
  EXPECT_EQ(text.substr(0, 10), u"\uFEFF[General]");
  EXPECT_NE(text.back(), u'\n');  // ends right after its last value
  EXPECT_NE(text.back(), u'\r');
  ExpectCrLfOnly(text, "skin_config.bin");
  std::vector<std::u16string> order;
  SplitLines(text, &order);
  // The order matters as well as the names, because a search that starts in [General] runs on into
  // [GUI] but not back.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"General", u"GUI"}));
}

// Compares in both directions: what the reader asks for must be in the resource, and what is in
// the resource must be asked for or be one of the four listed extras.
TEST(ShippedSkinConfig, HoldsEveryKeyTheReaderAsksFor) {
  const Sections sections = SplitLines(LoadGenerated("skin_config.bin"));
  std::set<std::u16string> expected;
  ForEachSkinConfigKey([&](std::u16string_view section, std::u16string_view key) {
    // at() throws when the section does not exist, which also fails the test; the map is const, so
    // operator[] is not available.
    EXPECT_TRUE(sections.at(std::u16string(section)).count(std::u16string(key)))
        << "[" << Narrow(section) << "] lacks " << Narrow(key);
    // Holds names without their section. Where a key stands is settled by the expectation above;
    // the loop at the end asks just whether its name is known.
    expected.emplace(key);
  });
  // Carried in the resource, taken by nothing: the sizes of the elements sized by their image.
  for (const char16_t* extra :
       {u"HelpButtonWidth", u"HelpButtonHeight", u"IndicatorImageWidth", u"IndicatorImageHeight"}) {
    EXPECT_TRUE(sections.at(u"GUI").count(extra)) << Narrow(extra);
    expected.insert(extra);
  }
  for (const auto& [section, keys] : sections) {
    for (const auto& [key, value] : keys) {
      EXPECT_TRUE(expected.count(key)) << "an unknown key " << Narrow(key);
    }
  }
}

TEST(ShippedSkinConfig, ShippedValues) {
  SkinConfig c;
  const std::u16string text = LoadGenerated("skin_config.bin");
  ReadSkinConfig(text, testing::FakeDateTimeFormatter(), c);
  EXPECT_EQ(ConfigStringView(c.refer), u"quintaro");
  // LastUpdate is the curation date that the record text carries (the fake formatter writes
  // it in the same form).
  EXPECT_EQ(c.lastUpdateText, u"" VELMORA_TEST_TRACE_DATA_DATE);
  EXPECT_EQ(c.defaultExit, 2);
  EXPECT_EQ(ConfigStringView(c.mainImage), u"IDR_MAIN");
  EXPECT_EQ(ConfigStringView(c.buyNowButtonImage), u"IDR_RED_BUTTON");
  EXPECT_EQ(ConfigStringView(c.cleanInfectionsButtonImage), u"IDR_BUTTON");
  EXPECT_EQ(c.closeButton.x, 765);
  EXPECT_EQ(c.resultsListView.height, 180);
  // The arrays count from 0 and the key names from 1, so radio[3] is filled from the Radio4 keys.
  EXPECT_EQ(c.radio[3].y, 416);
  EXPECT_EQ(c.radioInfoBox[3].y, 445);
  EXPECT_EQ(c.licenseAgreementCheckBox.y, 523);
  EXPECT_EQ(c.checkBox.width, 13);
  // The right field takes the number given as the box's width; it is not left plus width.
  EXPECT_EQ(c.infoBoxText.right, 720);
  EXPECT_EQ(c.infoBoxText.alignment, TextAlignment::kLeft);
  EXPECT_EQ(c.warningText.alignment, TextAlignment::kCenter);
  // Red is the lowest byte, then green, then blue: 255, 237 and 204 pack to 0xCCEDFF.
  EXPECT_EQ(c.resultsListViewMediumRiskColor1.Packed(), 255u + 237u * 256 + 204u * 65536);
  EXPECT_EQ(c.warningFont.size, 26);
  EXPECT_EQ(c.warningFont.weight, 700);
  EXPECT_EQ(c.radioDetailsFont.size, 13);
  // Equal parts of red, green and blue, a grey: 113 in each byte is 0x717171.
  EXPECT_EQ(c.radioDetailsFont.colour.Packed(), 113u * 0x010101);
  EXPECT_EQ(c.websiteUrlFont.underline, 1);
  for (const FontBlock* font : {&c.helpFont, &c.indicatorFont, &c.licenseAgreementLinkFont}) {
    EXPECT_EQ(font->Face(), u"Tahoma");
    EXPECT_EQ(font->italic, 0);
  }
}

}  // namespace
}  // namespace velmora
