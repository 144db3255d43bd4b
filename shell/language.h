// The interface language: chosen from the user's default language and the -l= option, plus
// the short locale tag the lookup request reports and the -d diagnostic switch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The locale tag of a Windows language identifier (primary language in the low 10 bits,
// sublanguage in the high 6), such as "de", "es-ni" or "ZHM"; empty when it is not listed.
std::u16string_view LanguageTag(std::uint16_t language);

// The language identifier of a three-letter Windows language abbreviation ("DEU" 0x0407),
// compared case-sensitively and as a whole; 0 when it is not listed.
std::uint16_t LangIdFromAbbreviation(std::string_view abbreviation);

// What the command line asks for.
struct CommandLineOptions {
  std::uint16_t uiLanguage = 0;
  bool diagnosticOutput = false;
};

// Reads the command line (the bytes of the ANSI command line without the program name) left
// to right. An option starts at "-" or a backslash, and the character after it selects it:
// - "l=" or "L=": up to five characters after the "=" form the value, whatever they are; a
//   known abbreviation replaces the language, an unknown one restores `userDefaultLanguage`;
//   reading goes on after the value;
// - "d" or "D": diagnostic output; an "l" not followed by "=" checks its next character for a
//   "d" the same way, so "-ld" sets it too.
// Every other character is skipped; an option sign at the very end is ignored.
// `options` holds the values before the command line is read.
void ReadCommandLine(std::string_view commandLine, std::uint16_t userDefaultLanguage,
                     CommandLineOptions& options);

// The language settings of a program run, fixed before any text is shown.
struct InterfaceLanguage {
  std::uint16_t uiLanguage = 0;
  // Always from the user's default language, whatever the option chose.
  std::u16string languageTag;
  bool diagnosticOutput = false;
};

// Start-up: diagnostics off, the user's default language and its tag, then the command line.
InterfaceLanguage ChooseInterfaceLanguage(std::uint16_t userDefaultLanguage,
                                          std::string_view commandLine);

}  // namespace velmora
