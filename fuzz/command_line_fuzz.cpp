// The command line's language and diagnostic options over any bytes: the language is either
// the user's default or one the abbreviation list gives, an option needs its letter, text
// without an option sign in front changes nothing, and a known abbreviation after the line's
// last "-l=" (where it cannot be swallowed by a value before it) is what the line chooses.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "shell/language.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  if (size < 3) return 0;
  const auto userDefault = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  const std::size_t prefixLength = data[2] % 8;
  if (size - 3 < prefixLength) return 0;
  const std::string_view prefix(reinterpret_cast<const char*>(data + 3), prefixLength);
  const std::string_view line(reinterpret_cast<const char*>(data + 3 + prefixLength),
                              size - 3 - prefixLength);

  const InterfaceLanguage chosen = ChooseInterfaceLanguage(userDefault, line);
  VELMORA_FUZZ_CHECK(chosen.languageTag == LanguageTag(userDefault));
  if (chosen.uiLanguage != userDefault) {
    // Only a known abbreviation after "l=" changes the language.
    VELMORA_FUZZ_CHECK(chosen.uiLanguage != 0 && line.find('=') != std::string_view::npos);
  }
  if (chosen.diagnosticOutput) VELMORA_FUZZ_CHECK(line.find_first_of("dD") != line.npos);

  // Text that holds no option sign is skipped as a whole.
  std::string plain(prefix);
  for (char& c : plain) {
    if (c == '-' || c == '\\') c = ' ';
  }
  const InterfaceLanguage prefixed =
      ChooseInterfaceLanguage(userDefault, plain + std::string(line));
  VELMORA_FUZZ_CHECK(prefixed.uiLanguage == chosen.uiLanguage &&
                     prefixed.diagnosticOutput == chosen.diagnosticOutput);

  // A line of whole options ("-d", "-l=XXX " and such), then one more language option.
  if (line.size() >= 3) {
    const std::string_view abbreviation = line.substr(line.size() - 3);
    const std::uint16_t language = LangIdFromAbbreviation(abbreviation);
    const std::string options = std::string(chosen.diagnosticOutput ? "-d " : "") +
                                "-l=DEU  /x -L=" + std::string(abbreviation);
    const InterfaceLanguage last = ChooseInterfaceLanguage(userDefault, options);
    VELMORA_FUZZ_CHECK(last.uiLanguage == (language != 0 ? language : userDefault));
    VELMORA_FUZZ_CHECK(last.diagnosticOutput == chosen.diagnosticOutput);
  }
  return 0;
}
