// Exclusions files over any bytes. A file is read whole or refused at a line that exists,
// leaving the rules as they were; every accepted rule prints back to a line that reads as
// the same rule; and a rule covers what it names: a path without wildcards its own file, a
// key its own key, an exact name that name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "detection/exclusions.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace velmora;

std::optional<std::u16string> Environment(std::u16string_view name) {
  if (name == u"ProgramFiles") return u"C:\\Program Files";
  if (name == u"Empty") return u"";
  if (name == u"Odd") return u"%Odd%";
  return std::nullopt;
}

void CheckRule(const ExclusionRule& rule) {
  const ExclusionLine again = ParseExclusionLine(ExclusionRuleText(rule), Environment);
  VELMORA_FUZZ_CHECK(again.kind == ExclusionLine::Kind::kRule);
  VELMORA_FUZZ_CHECK(again.rule == rule);

  const ExclusionSet set({rule});
  switch (rule.kind) {
    case ExclusionKind::kPath:
      if (rule.expandedPath.find_first_of(u"*?") == std::u16string::npos) {
        VELMORA_FUZZ_CHECK(set.Match({u"x", rule.expandedPath, 1}) != nullptr);
      }
      break;
    case ExclusionKind::kKey: {
      const std::uint32_t view = rule.view == ExclusionView::k64 ? 64 : 32;
      VELMORA_FUZZ_CHECK(set.Match({u"x", rule.pattern, 3, view}) != nullptr);
      VELMORA_FUZZ_CHECK(set.Match({u"x", rule.pattern + u"\\sub\\value", 2, view}) != nullptr);
      break;
    }
    case ExclusionKind::kName:
      if (rule.pattern.empty() || rule.pattern.back() != u'*') {
        VELMORA_FUZZ_CHECK(set.Match({rule.pattern, u"C:\\a", 1}) != nullptr);
      }
      break;
    case ExclusionKind::kSha1:
      VELMORA_FUZZ_CHECK(set.Match({u"x", u"C:\\a", 1, 0, u"", rule.pattern}) != nullptr);
      VELMORA_FUZZ_CHECK(set.Match({u"x", u"C:\\a", 1}) == nullptr);
      break;
    case ExclusionKind::kMd5:
      VELMORA_FUZZ_CHECK(set.Match({u"x", u"C:\\a", 1, 0, rule.pattern, u""}) != nullptr);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<ExclusionRule> rules = {ParseExclusionLine(u"name:kept", Environment).rule};
  ExclusionError error;
  if (ParseExclusionFile(bytes, Environment, rules, error)) {
    for (const ExclusionRule& rule : rules) CheckRule(rule);
  } else {
    std::size_t lines = 1;
    for (const char c : bytes) lines += c == '\n';
    VELMORA_FUZZ_CHECK(error.line >= 1 && error.line <= lines);
    VELMORA_FUZZ_CHECK(!error.reason.empty());
    VELMORA_FUZZ_CHECK(rules.size() == 1);
  }
  // The same bytes as one line of UTF-16 units, as a policy string holds it.
  const ExclusionLine line = ParseExclusionLine(fuzz::Units(bytes), Environment);
  if (line.kind == ExclusionLine::Kind::kRule) CheckRule(line.rule);
  if (line.kind == ExclusionLine::Kind::kError) VELMORA_FUZZ_CHECK(!line.error.empty());
  return 0;
}
