// The administrator's exclusions: rules that name what a scan may find and report but must
// never clean, because an organisation's own software matches a trace or a lookup verdict.
//
// One rule a line (a file in UTF-8, or one string of the policy's multi-string value):
//
//   # a comment (only at the start of a line: paths and keys may hold '#')
//   path:<Windows path>     a file, or a folder with everything below it; '*' and '?' match
//                           within one path component; %NAME% is an environment variable
//   key:<registry key>      the key and everything below it, under a long root name
//   key:<registry key> view:32   (or view:64) in that registry view only; both by default
//   name:<detection name>   exact, or a prefix ending in '*'; case does not matter
//   sha1:<40 hex digits>    a module file's digest
//   md5:<32 hex digits>
//
// Blank lines and blanks around a rule are ignored. A line that is none of these is an
// error, reported with its line number; the caller then scans nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class ExclusionKind : std::uint32_t { kPath, kKey, kName, kSha1, kMd5 };

// The registry views a key rule covers.
enum class ExclusionView : std::uint32_t { kBoth = 0, k32 = 32, k64 = 64 };

struct ExclusionRule {
  ExclusionKind kind = ExclusionKind::kName;
  // As written for paths and keys (environment variables unexpanded, the root name in its
  // long upper-case form); lower case for names and MD5 digests, upper case for SHA-1.
  std::u16string pattern;
  ExclusionView view = ExclusionView::kBoth;  // key rules only
  // Path rules: the path with the environment expanded, which is what is compared.
  std::u16string expandedPath;

  bool operator==(const ExclusionRule&) const = default;
};

// The rule as one line of an exclusions file: reading it back gives the same rule.
std::u16string ExclusionRuleText(const ExclusionRule& rule);

// The value of an environment variable, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::u16string>(std::u16string_view name)>;

struct ExclusionLine {
  enum class Kind { kNothing, kRule, kError } kind = Kind::kNothing;
  ExclusionRule rule;
  std::u16string error;  // why the line is refused
};

// One line, without its line end.
ExclusionLine ParseExclusionLine(std::u16string_view line, const EnvironmentLookup& environment);

struct ExclusionError {
  std::uint32_t line = 0;  // counted from 1
  std::u16string reason;
};

// An exclusions file: UTF-8 (a byte-order mark is allowed), lines ended by LF or CR LF.
// Appends its rules to `rules`; on the first bad line (or bytes that are not UTF-8) returns
// false with the error, and `rules` is left as it was.
bool ParseExclusionFile(std::string_view bytes, const EnvironmentLookup& environment,
                        std::vector<ExclusionRule>& rules, ExclusionError& error);

// The same for lines already split (the policy's strings); the number is the entry's.
bool ParseExclusionLines(const std::vector<std::u16string>& lines,
                         const EnvironmentLookup& environment, std::vector<ExclusionRule>& rules,
                         ExclusionError& error);

// What a rule is compared with: one detected location and its detection.
struct ExclusionSubject {
  std::u16string_view name;   // the detection's name
  std::u16string_view text;   // the location text
  std::uint32_t kind = 1;     // LocationKind: 1 file, 2 registry value, 3 registry key
  std::uint32_t view = 0;     // FoundInView: 0 none, 32, 64
  std::u16string_view md5{};  // a module file's digests when known, else empty
  std::u16string_view sha1{};
};

class ExclusionSet {
 public:
  ExclusionSet() = default;
  explicit ExclusionSet(std::vector<ExclusionRule> rules) : rules_(std::move(rules)) {}

  // The first rule that covers the location, or null. A registry key location also counts
  // as covered when a key rule's key lies inside it: removing it would remove that key too.
  const ExclusionRule* Match(const ExclusionSubject& subject) const;
  bool Empty() const { return rules_.empty(); }
  bool HasDigestRules() const;
  const std::vector<ExclusionRule>& Rules() const { return rules_; }

 private:
  std::vector<ExclusionRule> rules_;
};

// The case folding file systems and the registry apply to names, for the letters of the
// Latin, Greek and Cyrillic alphabets: two names equal under it name the same object.
char16_t FoldNameCase(char16_t c);

}  // namespace velmora
