// The interface language: locale tags, the -l= abbreviations and the command line.
#include "shell/language.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/exact_text.h"

namespace velmora {
namespace {

using testing::Narrow;

// The low ten bits of an id are the primary language and the upper six the sublanguage: 0x0807 is
// language 0x07 with sublanguage 2 and gives de-ch. Language 0x2A gives vi with sublanguages 0, 1
// and 63 alike, whereas German with sublanguage 0 or 7 has no tag and gives an empty one.
TEST(LanguageTag, ByPrimaryLanguageAndSublanguage) {
  struct Case {
    std::uint16_t language;
    std::u16string_view tag;
  } cases[] = {
      {0x0409, u"en-us"}, {0x0809, u"en-gb"}, {0x3409, u"ENP"},       {0x0407, u"de"},
      {0x0807, u"de-ch"}, {0x1407, u"de-li"}, {0x0C0A, u"es"},        {0x040A, u"es"},
      {0x240A, u"es-ni"}, {0x4C0A, u"es-ni"}, {0x500A, u"es-pr"},     {0x1401, u"ar-sa"},
      {0x0401, u"ar-sa"}, {0x4001, u"ar-qa"}, {0x0404, u"zh-tw"},     {0x0804, u"zh-cn"},
      {0x1404, u"ZHM"},   {0x180C, u"FRM"},   {0x0416, u"pt-br"},     {0x0816, u"pt"},
      {0x0414, u"no"},    {0x0814, u"no"},    {0x0C1A, u"sr"},        {0x0429, u"fa"},
      {0x042A, u"vi"},    {0x002A, u"vi"},    {0xFC2A, u"vi"},        {0x082C, u"AZE"},
      {0x0465, u"DIV"},   {0x0430, u""},      {0x0C07 + 0x1000, u""},  // de, sublanguage 7
      {0x0007, u""},      {0x0009, u""},      {0x0000, u""},          {0x1816, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageTag(c.language), c.tag) << std::hex << c.language;
  }
}

// The value has to equal an abbreviation in full; one trailing space is enough to miss. An unknown
// value gives 0, which callers can tell from a language found.
TEST(LangIdFromAbbreviation, WholeCaseSensitiveMatches) {
  struct Case {
    std::string_view value;
    std::uint16_t language;
  } cases[] = {
      {"DEU", 0x0407}, {"USA", 0x0409}, {"ENG", 0x0809}, {"ESN", 0x0C0A}, {"ESP", 0x040A},
      {"PTB", 0x0416}, {"PTG", 0x0816}, {"CHS", 0x1004}, {"CHT", 0x0404}, {"AFK", 0x0436},
      {"VIT", 0x042A}, {"AZE", 0x082C}, {"ESO", 0x240A}, {"ZHM", 0x1404}, {"deu", 0},
      {"Deu", 0},      {"DEU ", 0},     {"DEU -", 0},    {" DEU", 0},     {"DE", 0},
      {"", 0},         {"XYZ", 0},      {"DEUTS", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LangIdFromAbbreviation(c.value), c.language) << c.value;
  }
}

// A dash or backslash makes the next character an option letter, in either case. After an l
// without an equals sign the letters that follow still count, so "-ld" sets the diagnostic flag.
// In "-l=DEU  -d" the five-character value takes both spaces, which are dropped before the lookup,
// and the dash stays free for -d.
TEST(ReadCommandLine, Options) {
  // Differs from the ids of DEU and FRA, so a case shows whether the option took effect or the
  // user's language stayed.
  constexpr std::uint16_t kUser = 0x0409;
  struct Case {
    std::string_view line;
    std::uint16_t language;
    bool diagnostic;
  } cases[] = {
      {"", kUser, false},
      {"-d", kUser, true},
      {"\\D", kUser, true},
      {"some text -d more", kUser, true},
      {"/d", kUser, false},  // only "-" and backslash start an option
      {"-", kUser, false},
      {"-l", kUser, false},
      {"-ld", kUser, true},
      {"-LD", kUser, true},
      {"-lx -d", kUser, true},
      {"-l=DEU", 0x0407, false},
      {"-L=DEU", 0x0407, false},
      {"\\l=FRA", 0x040C, false},
      {"-l=deu", kUser, false},
      {"-l=DEUX", kUser, false},
      // Five characters form the value, here "DEU -": unknown, and its dash is used up.
      {"-l=DEU -d", kUser, false},
      {"-l=DEU  -d", kUser, true},
      {"-d -l=DEU", 0x0407, true},
      {"-l=DEU  -l=FRA", 0x040C, false},
      {"-l=FRA  -l=XYZ", kUser, false},  // an unknown value restores the user's language
      {"-l=DEU -l=FRA", kUser, false},   // the second option's dash went into the value
      {"-l=", kUser, false},
      {"-l=D", kUser, false},
      {"-l=-d", kUser, false},  // the value "-d" swallows the option
      {"-l-d", kUser, true},
      {"-x-d", kUser, true},
      {"--d", kUser, false},  // the second dash is the first one's option character
  };
  for (const Case& c : cases) {
    // Fresh options for each line keep a flag or language set by one case from reaching the next.
    CommandLineOptions options{kUser, false};
    ReadCommandLine(c.line, kUser, options);
    EXPECT_EQ(options.uiLanguage, c.language) << c.line;
    EXPECT_EQ(options.diagnosticOutput, c.diagnostic) << c.line;
  }
}

TEST(ChooseInterfaceLanguage, TheTagFollowsTheUsersLanguageNotTheOption) {
  const InterfaceLanguage german = ChooseInterfaceLanguage(0x0407, "-l=USA");
  EXPECT_EQ(german.uiLanguage, 0x0409);
  EXPECT_EQ(german.languageTag, u"de");
  EXPECT_FALSE(german.diagnosticOutput);

  // The value read is "DEU -", which is unknown, so the language stays 0x0409; the d left without
  // its dash sets nothing.
  const InterfaceLanguage english = ChooseInterfaceLanguage(0x0409, "-l=DEU -d");
  EXPECT_EQ(english.uiLanguage, 0x0409);
  EXPECT_EQ(english.languageTag, u"en-us");
  EXPECT_FALSE(english.diagnosticOutput);

  // A language without a tag is still kept as the interface language; just the tag is empty.
  const InterfaceLanguage unlisted = ChooseInterfaceLanguage(0x0430, "\\D");
  EXPECT_EQ(unlisted.uiLanguage, 0x0430);
  EXPECT_EQ(unlisted.languageTag, u"");
  EXPECT_TRUE(unlisted.diagnosticOutput);
}

}  // namespace
}  // namespace velmora
