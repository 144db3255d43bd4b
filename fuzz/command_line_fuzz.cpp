// The command line's language and diagnostic options over any bytes: the language is either
// the user's default or one the abbreviation list gives, and an option needs its letter.
#include <cstdint>
#include <string_view>

#include "shell/language.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  if (size < 2) return 0;
  const auto userDefault = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  const std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);
  const InterfaceLanguage chosen = ChooseInterfaceLanguage(userDefault, line);
  Check(chosen.languageTag == LanguageTag(userDefault));
  if (chosen.uiLanguage != userDefault) {
    // Only a known abbreviation after "l=" changes the language.
    Check(chosen.uiLanguage != 0 && line.find('=') != std::string_view::npos);
  }
  if (chosen.diagnosticOutput) {
    Check(line.find_first_of("dD") != std::string_view::npos);
  }
  return 0;
}
