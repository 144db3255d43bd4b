/*
 * Splits the raw command line into arguments, turns those that start with "/" into options and
 * gathers the untouched remainder for another reader. Each argument carries both its unquoted
 * text, which is matched against the switches, and its raw position, by which it is cut out of the
 * line. Parsing goes on after an error, so the remainder is complete in any case, but the first
 * error found is the one reported. Rules on which switches go together are checked after the loop,
 * so their order on the line does not matter.
 */
#include "shell/unattended_options.h"

#include <vector>

namespace velmora {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// One argument: blanks separate, double quotes group (and are dropped), as the usual
// Windows command-line convention has it for paths. `begin` and `end` delimit its raw text.
struct Argument {
  std::u16string text;
  std::size_t begin;
  std::size_t end;
};

// Quotes may open in the middle of an argument: /log="C:\my logs\a.txt" is one argument with the
// text /log=C:\my logs\a.txt, while begin and end still span the quotes. A backslash is an
// ordinary character, even before a quote, and an unclosed quote runs to the end of the line.
std::vector<Argument> SplitArguments(std::u16string_view line) {
  std::vector<Argument> arguments;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    Argument argument{{}, i, i};
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == u'"') {
        quoted = !quoted;
      } else {
        argument.text += line[i];
      }
      ++i;
    }
    argument.end = i;
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool EqualsFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The first colon ends the host, so "host:" fails on its empty port and "host:1:2" on the second
// colon. Without a colon the port keeps its default.
std::optional<ServiceAddress> ParseServiceAddress(std::u16string_view text) {
  ServiceAddress address;
  const std::size_t colon = text.find(u':');
  std::u16string_view host = text.substr(0, colon);
  if (host.empty() || host.size() > 253) return std::nullopt;
  for (const char16_t c : host) {
    const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                         (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
    if (!allowed) return std::nullopt;
  }
  address.host = std::u16string(host);
  if (colon != std::u16string_view::npos) {
    const std::u16string_view port = text.substr(colon + 1);
    // Five digits give at most 99999, so the sum below cannot overflow. The range is checked
    // before the value is narrowed to 16 bits.
    if (port.empty() || port.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (const char16_t c : port) {
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + (c - u'0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    address.port = static_cast<std::uint16_t>(value);
  }
  return address;
}

ParsedCommandLine ParseUnattendedCommandLine(std::u16string_view commandLine) {
  ParsedCommandLine parsed;
  // Everything before this index has already been copied to the rest or dropped as a switch.
  std::size_t copied = 0;
  for (const Argument& argument : SplitArguments(commandLine)) {
    // The test sees the text without quotes, so a quoted "/scan" is a switch too.
    if (argument.text.empty() || argument.text[0] != u'/') continue;
    // The switch leaves the text the option reader sees, with the blanks before it: the
    // reader takes the five characters after "-l=" as the language, so "-l=DEU /scan" must
    // reach it as "-l=DEU", not as "-l=DEU " (which names no language).
    std::size_t cut = argument.begin;
    while (cut > copied && IsBlank(commandLine[cut - 1])) --cut;
    // In "-l=DEU /scan -d" the switch begins at 7, cut moves back to 6 and "-l=DEU" is copied.
    // Copying resumes at 12, which gives "-l=DEU -d".
    parsed.rest += commandLine.substr(copied, cut - copied);
    copied = argument.end;

    const std::u16string_view text = argument.text;
    const std::size_t equals = text.find(u'=');
    const std::u16string_view name = text.substr(
        1, equals == std::u16string_view::npos ? std::u16string_view::npos : equals - 1);
    // Tells "/scan=" from "/scan": a switch that takes no value is refused even with an empty one.
    const bool hasValue = equals != std::u16string_view::npos;
    const std::u16string_view value = hasValue ? text.substr(equals + 1) : std::u16string_view();
    UnattendedOptions& o = parsed.options;
    bool understood = true;
    if (!hasValue && EqualsFolded(name, u"scan")) {
      o.scan = true;
    } else if (!hasValue && EqualsFolded(name, u"clean")) {
      o.scan = o.clean = true;
    } else if (!hasValue && EqualsFolded(name, u"restorepoint")) {
      o.restorePoint = true;
    } else if (!hasValue && EqualsFolded(name, u"quiet")) {
      o.quiet = true;
    } else if (hasValue && !value.empty() && EqualsFolded(name, u"log")) {
      // When a switch with a single value is repeated, the last one wins; /exclude adds to its
      // list instead.
      o.logPath = std::u16string(value);
    } else if (hasValue && !value.empty() && EqualsFolded(name, u"report")) {
      o.reportPath = std::u16string(value);
    } else if (!hasValue && EqualsFolded(name, u"quarantine")) {
      o.listQuarantine = true;
    } else if (!hasValue && EqualsFolded(name, u"force")) {
      o.force = true;
    } else if (hasValue && !value.empty() && EqualsFolded(name, u"restore")) {
      o.restore = std::u16string(value);
    } else if (hasValue && !value.empty() && EqualsFolded(name, u"exclude")) {
      o.exclusionFiles.emplace_back(value);
    } else if (hasValue && EqualsFolded(name, u"service")) {
      // An empty value is let in here, so that it gets the message about the address and not the
      // general one.
      o.service = ParseServiceAddress(value);
      if (!o.service && parsed.error.empty()) {
        parsed.error = u"/service is not <host>[:<port>]: \"" + std::u16string(value) + u"\"";
        parsed.settingError = true;
      }
    } else {
      understood = false;
    }
    if (!understood && parsed.error.empty()) {
      parsed.error = u"unknown or incomplete switch: " + std::u16string(text);
    }
  }
  parsed.rest += commandLine.substr(copied);
  const UnattendedOptions& o = parsed.options;
  if (parsed.error.empty() && o.restorePoint && !o.clean) {
    parsed.error = u"/restorepoint goes with /clean";
  }
  if (parsed.error.empty() && o.force && !o.restore) parsed.error = u"/force goes with /restore";
  // /service, /exclude and /quiet pass this check. /clean needs no test of its own, since it has
  // set scan.
  if (parsed.error.empty() && IsQuarantineCommand(o) &&
      (o.scan || o.logPath || o.reportPath || (o.listQuarantine && o.restore))) {
    parsed.error = u"/quarantine and /restore go alone (with /quiet or /force)";
  }
  // The window has no use for them; a script that forgot /scan should hear so, not see a
  // window wait for a click.
  if (parsed.error.empty() && !o.scan && !IsQuarantineCommand(o) &&
      (o.logPath || o.reportPath || o.quiet)) {
    parsed.error = u"/log, /report and /quiet go with /scan";
  }
  return parsed;
}

}  // namespace velmora
