// The command line over any bytes. The language and diagnostic options: the language is
// either the user's default or one the abbreviation list gives, an option needs its letter,
// text without an option sign in front changes nothing, and a known abbreviation after the
// line's last "-l=" (where it cannot be swallowed by a value before it) is what the line
// chooses. The switches of a scan without a window: what is left for the option reader holds
// exactly the arguments that are not switches, a service address has an allowed host and a
// port in range and reads back from its text, an exclusions file has a name, and an error
// names a switch.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "shell/language.h"
#include "shell/unattended_options.h"

namespace {

using namespace velmora;

// Blanks separate, double quotes group and are dropped.
std::vector<std::u16string> Arguments(std::u16string_view line) {
  std::vector<std::u16string> arguments;
  bool inArgument = false;
  bool quoted = false;
  for (char16_t c : line) {
    if (!quoted && (c == u' ' || c == u'\t')) {
      inArgument = false;
      continue;
    }
    if (!inArgument) arguments.emplace_back();
    inArgument = true;
    if (c == u'"') {
      quoted = !quoted;
    } else {
      arguments.back() += c;
    }
  }
  return arguments;
}

void CheckSwitches(std::u16string_view line) {
  const ParsedCommandLine parsed = ParseUnattendedCommandLine(line);
  std::vector<std::u16string> expected;
  for (const std::u16string& argument : Arguments(line)) {
    if (argument.empty() || argument[0] != u'/') expected.push_back(argument);
  }
  VELMORA_FUZZ_CHECK(Arguments(parsed.rest) == expected);
  const UnattendedOptions& o = parsed.options;
  if (o.clean) VELMORA_FUZZ_CHECK(o.scan);
  if (o.restorePoint && !o.clean) VELMORA_FUZZ_CHECK(!parsed.error.empty());
  if (o.logPath) VELMORA_FUZZ_CHECK(!o.logPath->empty());
  if (o.reportPath) VELMORA_FUZZ_CHECK(!o.reportPath->empty());
  for (const std::u16string& file : o.exclusionFiles) VELMORA_FUZZ_CHECK(!file.empty());
  if (parsed.settingError) VELMORA_FUZZ_CHECK(!parsed.error.empty());
  if (o.service) {
    VELMORA_FUZZ_CHECK(!o.service->host.empty() && o.service->port != 0);
    for (char16_t c : o.service->host)
      VELMORA_FUZZ_CHECK((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                         (c >= u'0' && c <= u'9') || c == u'.' || c == u'-');
    std::u16string text = o.service->host + u":";
    for (char c : std::to_string(o.service->port)) text += static_cast<char16_t>(c);
    const auto again = ParseServiceAddress(text);
    VELMORA_FUZZ_CHECK(again && again->host == o.service->host && again->port == o.service->port);
  }
  if (!parsed.error.empty()) VELMORA_FUZZ_CHECK(parsed.error.find(u'/') != std::u16string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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

  // The switches come in as the wide command line: each byte a unit here.
  std::u16string wide;
  for (char c : line) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  CheckSwitches(wide);
  CheckSwitches(fuzz::Units(line));
  return 0;
}
