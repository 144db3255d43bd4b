// The language tables: tags by primary language and sublanguage, and the three-letter
// abbreviations of the -l= option; and the command line's language and diagnostic options.
#include "shell/language.h"

#include <cstddef>

namespace velmora {

namespace {

// A sublanguage is the high 6 bits of an identifier, so at most 0x3F. 0xFFFF can therefore stand
// for "every sublanguage" without colliding with a real one.
constexpr std::uint16_t kAnySublanguage = 0xFFFF;

// One row of the tag table. The two halves of a language identifier are stored separately, so a
// row is compared with the already split value and one row can cover a whole primary language.
struct TagEntry {
  std::uint16_t primary;
  std::uint16_t sublanguage;  // kAnySublanguage: every sublanguage of the primary language
  // A view of a string literal, which lives as long as the program, so LanguageTag can hand it out
  // without a copy.
  std::u16string_view tag;
};

// Stored exactly as the lookup service expects them: lower-case two-letter forms and
// upper-case three-letter forms mixed, several sublanguages sharing one tag.
constexpr TagEntry kLanguageTags[] = {{0x01, 1, u"ar-sa"},  {0x01, 2, u"ar-iq"},
                                      {0x01, 3, u"ar-eg"},  {0x01, 4, u"ar-ly"},
                                      {0x01, 5, u"ar-sa"},  {0x01, 6, u"ar-ma"},
                                      {0x01, 7, u"ar-tn"},  {0x01, 8, u"ar-om"},
                                      {0x01, 9, u"ar-ye"},  {0x01, 10, u"ar-sy"},
                                      {0x01, 11, u"ar-jo"}, {0x01, 12, u"ar-lb"},
                                      {0x01, 13, u"ar-kw"}, {0x01, 14, u"ar-ae"},
                                      {0x01, 15, u"ar-bh"}, {0x01, 16, u"ar-qa"},
                                      {0x02, 1, u"bg"},     {0x03, 1, u"ca"},
                                      {0x04, 1, u"zh-tw"},  {0x04, 2, u"zh-cn"},
                                      {0x04, 3, u"zh-hk"},  {0x04, 4, u"zh-sg"},
                                      {0x04, 5, u"ZHM"},    {0x05, 1, u"cs"},
                                      {0x06, 1, u"da"},     {0x07, 1, u"de"},
                                      {0x07, 2, u"de-ch"},  {0x07, 3, u"de-at"},
                                      {0x07, 4, u"de-lu"},  {0x07, 5, u"de-li"},
                                      {0x08, 1, u"el"},     {0x09, 1, u"en-us"},
                                      {0x09, 2, u"en-gb"},  {0x09, 3, u"en-au"},
                                      {0x09, 4, u"en-ca"},  {0x09, 5, u"en-nz"},
                                      {0x09, 6, u"en-ie"},  {0x09, 7, u"en-za"},
                                      {0x09, 8, u"en-jm"},  {0x09, 9, u"en"},
                                      {0x09, 10, u"en-bz"}, {0x09, 11, u"en-tt"},
                                      {0x09, 12, u"ENW"},   {0x09, 13, u"ENP"},
                                      {0x0A, 1, u"es"},     {0x0A, 2, u"es-mx"},
                                      {0x0A, 3, u"es"},     {0x0A, 4, u"es-gt"},
                                      {0x0A, 5, u"es-cr"},  {0x0A, 6, u"es-pa"},
                                      {0x0A, 7, u"es-do"},  {0x0A, 8, u"es-ve"},
                                      {0x0A, 9, u"es-ni"},  {0x0A, 10, u"es-pe"},
                                      {0x0A, 11, u"es-ar"}, {0x0A, 12, u"es-ec"},
                                      {0x0A, 13, u"es-cl"}, {0x0A, 14, u"es-uy"},
                                      {0x0A, 15, u"es-py"}, {0x0A, 16, u"es-bo"},
                                      {0x0A, 17, u"es-sv"}, {0x0A, 18, u"es-hn"},
                                      {0x0A, 19, u"es-ni"}, {0x0A, 20, u"es-pr"},
                                      {0x0B, 1, u"fi"},     {0x0C, 1, u"fr"},
                                      {0x0C, 2, u"fr-be"},  {0x0C, 3, u"fr-ca"},
                                      {0x0C, 4, u"fr-ch"},  {0x0C, 5, u"fr-lu"},
                                      {0x0C, 6, u"FRM"},    {0x0D, 1, u"he"},
                                      {0x0E, 1, u"hu"},     {0x0F, 1, u"ISL"},
                                      {0x10, 1, u"it"},     {0x10, 2, u"it-ch"},
                                      {0x11, 1, u"ja"},     {0x12, 1, u"ko"},
                                      {0x13, 1, u"nl"},     {0x13, 2, u"nl-be"},
                                      {0x14, 1, u"no"},     {0x14, 2, u"no"},
                                      {0x15, 1, u"pl"},     {0x16, 1, u"pt-br"},
                                      {0x16, 2, u"pt"},     {0x18, 1, u"ro"},
                                      {0x19, 1, u"ru"},     {0x1A, 1, u"hr"},
                                      {0x1A, 2, u"sr"},     {0x1A, 3, u"sr"},
                                      {0x1B, 1, u"sk"},     {0x1C, 1, u"sq"},
                                      {0x1D, 1, u"sv"},     {0x1D, 2, u"sv-fi"},
                                      {0x1E, 1, u"th"},     {0x1F, 1, u"tr"},
                                      {0x20, 1, u"ur"},     {0x21, 1, u"id"},
                                      {0x22, 1, u"uk"},     {0x23, 1, u"be"},
                                      {0x24, 1, u"sl"},     {0x25, 1, u"et"},
                                      {0x26, 1, u"lv"},     {0x27, 1, u"lt"},
                                      {0x29, 1, u"fa"},     {0x2A, kAnySublanguage, u"vi"},
                                      {0x2B, 1, u"HYE"},    {0x2C, 1, u"AZE"},
                                      {0x2C, 2, u"AZE"},    {0x2D, 1, u"eu"},
                                      {0x36, 1, u"af"},     {0x37, 1, u"KAT"},
                                      {0x38, 1, u"fo"},     {0x39, 1, u"hi"},
                                      {0x3E, 1, u"ms"},     {0x3E, 2, u"MSB"},
                                      {0x3F, 1, u"KKZ"},    {0x40, 1, u"KYR"},
                                      {0x41, 1, u"SWK"},    {0x43, 1, u"UZB"},
                                      {0x43, 2, u"UZB"},    {0x44, 1, u"TTT"},
                                      {0x46, 1, u"PAN"},    {0x47, 1, u"GUJ"},
                                      {0x49, 1, u"TAM"},    {0x4A, 1, u"TEL"},
                                      {0x4B, 1, u"KAN"},    {0x4E, 1, u"MAR"},
                                      {0x4F, 1, u"SAN"},    {0x50, 1, u"MON"},
                                      {0x56, 1, u"GLC"},    {0x57, 1, u"KNK"},
                                      {0x5A, 1, u"SYR"},    {0x65, 1, u"DIV"}};

// One row of the option's table. Unlike TagEntry it holds the undivided identifier, primary +
// (sublanguage << 10): DEA is 7 + (3 << 10) = 0x0C07. No row may hold 0, because the lookup
// returns 0 for "not listed".
struct Abbreviation {
  std::string_view text;
  std::uint16_t language;
};

// In this order: the first equal entry wins. AZE names Azeri in Cyrillic script only.
constexpr Abbreviation kLanguageAbbreviations[] = {
    {"AFK", 0x0436}, {"SQI", 0x041C}, {"ARG", 0x1401}, {"ARH", 0x3C01}, {"ARE", 0x0C01},
    {"ARI", 0x0801}, {"ARJ", 0x2C01}, {"ARK", 0x3401}, {"ARB", 0x3001}, {"ARL", 0x1001},
    {"ARM", 0x1801}, {"ARO", 0x2001}, {"ARQ", 0x4001}, {"ARA", 0x0401}, {"ARS", 0x2801},
    {"ART", 0x1C01}, {"ARU", 0x3801}, {"ARY", 0x2401}, {"HYE", 0x042B}, {"AZE", 0x082C},
    {"EUQ", 0x042D}, {"BEL", 0x0423}, {"BGR", 0x0402}, {"CAT", 0x0403}, {"ZHH", 0x0C04},
    {"ZHM", 0x1404}, {"CHS", 0x1004}, {"CHT", 0x0404}, {"HRV", 0x041A}, {"CSY", 0x0405},
    {"DAN", 0x0406}, {"DIV", 0x0465}, {"NLB", 0x0813}, {"NLD", 0x0413}, {"ENA", 0x0C09},
    {"ENL", 0x2809}, {"ENC", 0x1009}, {"ENB", 0x2409}, {"ENI", 0x1809}, {"ENJ", 0x2009},
    {"ENZ", 0x1409}, {"ENP", 0x3409}, {"ENS", 0x1C09}, {"ENT", 0x2C09}, {"ENG", 0x0809},
    {"USA", 0x0409}, {"ENW", 0x3009}, {"ETI", 0x0425}, {"FOS", 0x0438}, {"FAR", 0x0429},
    {"FIN", 0x040B}, {"FRB", 0x080C}, {"FRC", 0x0C0C}, {"FRA", 0x040C}, {"FRL", 0x140C},
    {"FRM", 0x180C}, {"FRS", 0x100C}, {"GLC", 0x0456}, {"KAT", 0x0437}, {"DEA", 0x0C07},
    {"DEU", 0x0407}, {"DEC", 0x1407}, {"DEL", 0x1007}, {"DES", 0x0807}, {"ELL", 0x0408},
    {"GUJ", 0x0447}, {"HEB", 0x040D}, {"HIN", 0x0439}, {"HUN", 0x040E}, {"ISL", 0x040F},
    {"IND", 0x0421}, {"ITA", 0x0410}, {"ITS", 0x0810}, {"JPN", 0x0411}, {"KAN", 0x044B},
    {"KKZ", 0x043F}, {"KNK", 0x0457}, {"KOR", 0x0412}, {"KYR", 0x0440}, {"LVI", 0x0426},
    {"LTH", 0x0427}, {"MSB", 0x083E}, {"MSL", 0x043E}, {"MAR", 0x044E}, {"MON", 0x0450},
    {"NOR", 0x0414}, {"NON", 0x0814}, {"PLK", 0x0415}, {"PTB", 0x0416}, {"PTG", 0x0816},
    {"PAN", 0x0446}, {"ROM", 0x0418}, {"RUS", 0x0419}, {"SAN", 0x044F}, {"SRB", 0x0C1A},
    {"SRL", 0x081A}, {"SKY", 0x041B}, {"SLV", 0x0424}, {"ESS", 0x2C0A}, {"ESB", 0x400A},
    {"ESL", 0x340A}, {"ESO", 0x240A}, {"ESC", 0x140A}, {"ESD", 0x1C0A}, {"ESF", 0x300A},
    {"ESE", 0x440A}, {"ESG", 0x100A}, {"ESH", 0x480A}, {"ESM", 0x080A}, {"ESI", 0x4C0A},
    {"ESA", 0x180A}, {"ESZ", 0x3C0A}, {"ESR", 0x280A}, {"ESU", 0x500A}, {"ESP", 0x040A},
    {"ESN", 0x0C0A}, {"ESY", 0x380A}, {"ESV", 0x200A}, {"SWK", 0x0441}, {"SVF", 0x081D},
    {"SVE", 0x041D}, {"SYR", 0x045A}, {"TAM", 0x0449}, {"TTT", 0x0444}, {"TEL", 0x044A},
    {"THA", 0x041E}, {"TRK", 0x041F}, {"UKR", 0x0422}, {"URP", 0x0420}, {"UZB", 0x0843},
    {"VIT", 0x042A}};

// An upper limit, not a required length: at the end of the command line the value is whatever is
// left, possibly nothing.
constexpr std::size_t kOptionValueLength = 5;

}  // namespace

// Splits the identifier and walks the table from the top; the first row that fits wins. 0x0C07
// splits into primary 0x07 and sublanguage 3, which gives "de-at".
std::u16string_view LanguageTag(std::uint16_t language) {
  // The mask 0x3FF keeps the low 10 bits and the shift below drops the same 10, so the two parts
  // never overlap: 0x0813 becomes 0x13 and 2, the row for "nl-be".
  const std::uint16_t primary = language & 0x3FF;
  const std::uint16_t sublanguage = language >> 10;
  for (const TagEntry& entry : kLanguageTags) {
    // Both parts have to fit, except in a wildcard row, where the primary language alone decides:
    // 0x042A and 0x082A both give "vi".
    if (entry.primary == primary &&
        (entry.sublanguage == sublanguage || entry.sublanguage == kAnySublanguage)) {
      return entry.tag;
    }
  }
  // No row lists sublanguage 0, so an identifier such as 0x0007 ends here although its primary
  // language is in the table. Only a wildcard row accepts it.
  return {};
}

// Used for the value of the -l= option. An empty value gives 0 as well, since every row has three
// letters.
std::uint16_t LangIdFromAbbreviation(std::string_view abbreviation) {
  for (const Abbreviation& entry : kLanguageAbbreviations) {
    // Comparing views checks length and bytes, so "deu", "DE" and "DEUT" all miss the row "DEU".
    if (entry.text == abbreviation) return entry.language;
  }
  return 0;
}

// A single pass in which `i` is always the next unread character. Fields that no option touches
// keep what the caller put in, so `options` must be filled beforehand. Diagnostic output is only
// ever switched on here, never off.
void ReadCommandLine(std::string_view commandLine, std::uint16_t userDefaultLanguage,
                     CommandLineOptions& options) {
  auto isDiagnostic = [](char c) { return c == 'd' || c == 'D'; };
  std::size_t i = 0;
  while (i < commandLine.size()) {
    // Nothing looks at the character before the sign, so an option is recognised inside a word
    // too: "a-d" turns diagnostics on. A forward slash is not an option sign.
    if (commandLine[i] != '-' && commandLine[i] != '\\') {
      ++i;
      continue;
    }
    // `i` is below the size here, so the subtraction cannot wrap; the check makes reading the
    // character after the sign valid.
    if (commandLine.size() - i < 2) break;  // an option sign at the very end
    const char option = commandLine[i + 1];
    // Sign and letter are consumed together, whatever the letter is. In "--d" the second "-" is
    // taken as the letter, and the "d" is then skipped as ordinary text.
    i += 2;
    if (option == 'l' || option == 'L') {
      // After the step above `i` may equal the size, as with a bare "-l", so the bound is tested
      // before the character is read.
      if (i < commandLine.size() && commandLine[i] == '=') {
        // `i` is below the size, so `i + 1` is at most the size, a start that substr accepts. A
        // bare "-l=" yields an empty value and so the user's default language.
        const std::string_view value = commandLine.substr(i + 1, kOptionValueLength);
        const std::uint16_t language = LangIdFromAbbreviation(value);
        options.uiLanguage = language != 0 ? language : userDefaultLanguage;
        // One for the "=" plus the length really taken, which keeps `i` within the text. For
        // "-l=DEU", `i` goes from 2 to 6, the end. An option sign within the value is passed over
        // with it.
        i += 1 + value.size();
      } else if (i < commandLine.size() && isDiagnostic(commandLine[i])) {
        options.diagnosticOutput = true;
        // Consumed only when it is the "d". Any other character stays for the next round, so in
        // "-l-d" the second "-" still starts an option of its own.
        ++i;
      }
    } else if (isDiagnostic(option)) {
      options.diagnosticOutput = true;
    }
  }
}

// Combines both lookups. With default 0x0409 and "-l=DEU" the result has interface language 0x0407
// but the tag "en-us".
InterfaceLanguage ChooseInterfaceLanguage(std::uint16_t userDefaultLanguage,
                                          std::string_view commandLine) {
  InterfaceLanguage chosen;
  chosen.languageTag = LanguageTag(userDefaultLanguage);
  // Seeded with the default, because a command line without -l= leaves the field alone and the
  // interface language would otherwise be 0.
  CommandLineOptions options{userDefaultLanguage, false};
  ReadCommandLine(commandLine, userDefaultLanguage, options);
  chosen.uiLanguage = options.uiLanguage;
  chosen.diagnosticOutput = options.diagnosticOutput;
  return chosen;
}

}  // namespace velmora
