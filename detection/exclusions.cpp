// Reading exclusion rules and matching them against detected locations.
#include "detection/exclusions.h"

#include <array>

#include "base/text_limits.h"

namespace velmora {

namespace {

// Longer lines are refused rather than read: no rule needs that much.
constexpr std::size_t kMaxRuleLineUnits = 4096;

// ParseKey accepts these spellings in either case and no short forms: "HKLM" is refused.
constexpr std::array<std::u16string_view, 5> kLongRootNames = {
    u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USERS",
    u"HKEY_CURRENT_CONFIG"};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Returns a view into the caller's text, empty when there is nothing but blanks. A carriage return
// is no blank here; ParseExclusionFile takes it off beforehand.
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// FoldNameCase maps one unit to one unit, so texts of different length can never be equal and the
// size test settles them first.
bool EqualFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldNameCase(a[i]) != FoldNameCase(b[i])) return false;
  }
  return true;
}

// The length test keeps a text shorter than the prefix from matching; an empty prefix matches
// everything, which the name rule "*" relies on.
bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualFolded(text.substr(0, prefix.size()), prefix);
}

std::u16string Folded(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = FoldNameCase(c);
  return out;
}

// Changes a-z only, which is enough for its one use, the hexadecimal digits of a SHA-1.
std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return out;
}

bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A path in its components: those between separators, empty ones (doubled or trailing
// separators) dropped. A path that starts with two separators is a network path, which never
// lines up with a drive path.
struct PathParts {
  bool network = false;
  // Views into the path that was split, so that string must outlive this struct.
  std::vector<std::u16string_view> parts;
};

// `slashToo` is true for files, where both slashes separate, and false for registry keys, whose
// names may contain a forward slash. "C:\a\\b\" gives C:, a and b; "\\server\share" gives server
// and share with `network` set.
PathParts SplitPath(std::u16string_view path, bool slashToo) {
  auto separator = [slashToo](char16_t c) { return c == u'\\' || (slashToo && c == u'/'); };
  PathParts split;
  split.network = path.size() >= 2 && separator(path[0]) && separator(path[1]);
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = i;
    while (end < path.size() && !separator(path[end])) ++end;
    // Two separators in a row, or one at the end, give an empty stretch that is skipped.
    if (end > i) split.parts.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return split;
}

// '*' any run of characters, '?' one character, everything else itself without regard to
// case; within one component, so neither ever matches a separator.
bool WildcardMatches(std::u16string_view pattern, std::u16string_view text) {
  // Walks both texts once and remembers only the latest '*'. For "a*c" against "abcc", the star
  // first takes nothing, then "b", then "bc" as the matches after it fail, until the last "c" ends
  // both texts together.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starP = std::u16string_view::npos;
  std::size_t starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() &&
        (pattern[p] == u'?' || FoldNameCase(pattern[p]) == FoldNameCase(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      // Remembers where the star stands and where its run begins, and first tries the run as
      // empty.
      starP = p++;
      starT = t;
    } else if (starP != std::u16string_view::npos) {
      // Lets the latest star take one more character and retries what follows it. Earlier stars
      // need no retry, since a longer run there can be made up by the later one.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // The text is used up; what is left of the pattern may only be stars, which match nothing at
  // all.
  return p == pattern.size();
}

// %NAME% replaced by its value; "%%" is a per-cent sign, and a per-cent sign without a
// closing one stands for itself. False with `error` set for a variable that is not set.
bool ExpandEnvironment(std::u16string_view text, const EnvironmentLookup& environment,
                       std::u16string& out, std::u16string& error) {
  // A value is put in as it stands and not searched again, because the scan goes on in `text`
  // after the closing sign. In "100%%" the signs stand at 3 and 4, the name between them is empty,
  // and the result is "100%".
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find(u'%', i);
    if (open == std::u16string_view::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    const std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      // Copies the unpaired sign together with the rest of the text.
      out += text.substr(open);
      break;
    }
    const std::u16string_view name = text.substr(open + 1, close - open - 1);
    if (name.empty()) {
      out += u'%';
    } else {
      // An empty `environment` function answers for no variable, so calling it, which would throw,
      // is avoided.
      const std::optional<std::u16string> value =
          environment ? environment(name) : std::optional<std::u16string>();
      if (!value) {
        error = u"the environment variable %" + std::u16string(name) + u"% is not set";
        return false;
      }
      out += *value;
    }
    i = close + 1;
  }
  return true;
}

// "C:name" is not absolute, as it depends on the current folder of the drive. The network form is
// checked only for its two leading separators here; ParsePath looks for server and share.
bool IsAbsolutePath(std::u16string_view path) {
  const bool drive =
      path.size() >= 3 &&
      ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
      path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
  const bool network = path.size() >= 3 && (path[0] == u'\\' || path[0] == u'/') &&
                       (path[1] == u'\\' || path[1] == u'/');
  return drive || network;
}

ExclusionLine Refused(std::u16string reason) {
  ExclusionLine line;
  line.kind = ExclusionLine::Kind::kError;
  line.error = std::move(reason);
  return line;
}

ExclusionLine Accepted(ExclusionRule rule) {
  ExclusionLine line;
  line.kind = ExclusionLine::Kind::kRule;
  line.rule = std::move(rule);
  return line;
}

// Keeps the path twice: `pattern` as written, for ExclusionRuleText, and `expandedPath` with its
// variables replaced, for matching. The checks work on the expanded form, so what a variable
// brings in is held to the same rules.
ExclusionLine ParsePath(std::u16string_view value, const EnvironmentLookup& environment) {
  ExclusionRule rule;
  rule.kind = ExclusionKind::kPath;
  rule.pattern = std::u16string(value);
  std::u16string error;
  if (!ExpandEnvironment(value, environment, rule.expandedPath, error)) return Refused(error);
  // '*' and '?' are let through because they are the wildcards of a component.
  for (const char16_t c : rule.expandedPath) {
    if (c < 0x20 || c == u'"' || c == u'<' || c == u'>' || c == u'|') {
      return Refused(u"a path cannot hold the character \"" + std::u16string(1, c) + u"\"");
    }
  }
  // Also guarantees the three characters that the indexing below counts on.
  if (!IsAbsolutePath(rule.expandedPath)) {
    return Refused(u"not a full path (a drive letter or \\\\server\\share): " + rule.expandedPath);
  }
  // The drive letter itself is no pattern: "*:" would read as every drive.
  if (rule.expandedPath[1] == u':' &&
      (rule.expandedPath[0] == u'*' || rule.expandedPath[0] == u'?')) {
    return Refused(u"not a full path: " + rule.expandedPath);
  }
  // Measured after expansion: a short line can still be refused when its variables are long.
  if (rule.expandedPath.size() > kMaxTextLength) {
    return Refused(u"the path is longer than 259 characters: " + rule.expandedPath);
  }
  const PathParts split = SplitPath(rule.expandedPath, true);
  // "\\server" alone has one component and is refused. A drive alone is accepted: "C:\" has the
  // single component "C:" and so covers the whole drive.
  if (split.network && split.parts.size() < 2) {
    return Refused(u"a network path names a server and a share: " + rule.expandedPath);
  }
  return Accepted(std::move(rule));
}

ExclusionLine ParseKey(std::u16string_view value) {
  ExclusionRule rule;
  rule.kind = ExclusionKind::kKey;
  // Trailing backslashes and blanks, in any mix, are no part of the key nor of its view.
  const auto dropTrailing = [&value] {
    while (!value.empty() && (value.back() == u'\\' || IsBlank(value.back()))) {
      value.remove_suffix(1);
    }
  };
  // Needed before the search for the last blank, which would otherwise find a trailing one and
  // miss the view.
  dropTrailing();
  // "view:32" or "view:64" after the key, apart from it by a blank.
  const std::size_t blank = value.find_last_of(u" \t");
  if (blank != std::u16string_view::npos) {
    const std::u16string_view last = value.substr(blank + 1);
    // Key names may contain blanks, so the last word is a view only when it starts with "view:";
    // otherwise it stays part of the key.
    if (StartsWithFolded(last, u"view:")) {
      const std::u16string_view which = last.substr(5);
      if (which == u"32") {
        rule.view = ExclusionView::k32;
      } else if (which == u"64") {
        rule.view = ExclusionView::k64;
      } else {
        return Refused(u"the view is 32 or 64, not " + std::u16string(which));
      }
      value = Trim(value.substr(0, blank));
    }
  }
  // Done again because a backslash may have stood between the key and its view.
  dropTrailing();
  const std::size_t first = value.find(u'\\');
  // Without a backslash `first` is npos and the whole value is the root name, so a rule for an
  // entire root is accepted.
  const std::u16string_view rootName = value.substr(0, first);
  const std::u16string_view* root = nullptr;
  for (const std::u16string_view& name : kLongRootNames) {
    if (EqualFolded(name, rootName)) root = &name;
  }
  if (root == nullptr) {
    return Refused(
        u"the key must begin with a long root name (HKEY_LOCAL_MACHINE, "
        u"HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_CONFIG): " +
        std::u16string(rootName));
  }
  // Starts with the backslash, so it can be appended to the root name as it is.
  const std::u16string_view rest =
      first == std::u16string_view::npos ? std::u16string_view() : value.substr(first);
  // SplitPath drops empty components, so such a key would otherwise quietly match as if it had a
  // single backslash.
  if (rest.find(u"\\\\") != std::u16string_view::npos) {
    return Refused(u"a key name cannot be empty (two backslashes in a row)");
  }
  for (const char16_t c : rest) {
    if (c < 0x20) return Refused(u"a key name cannot hold control characters");
  }
  // The root takes its spelling from the table and the rest keeps its own; matching disregards
  // case for both.
  rule.pattern = std::u16string(*root) + std::u16string(rest);
  if (rule.pattern.size() > kMaxTextLength) {
    return Refused(u"the key is longer than 259 characters");
  }
  return Accepted(std::move(rule));
}

ExclusionLine ParseName(std::u16string_view value) {
  const std::size_t star = value.find(u'*');
  // "riskware.*" passes, "risk*ware" does not. '?' has no special meaning in a name. A lone "*" is
  // accepted and covers every name.
  if (star != std::u16string_view::npos && star + 1 != value.size()) {
    return Refused(u"a name may end with '*', and hold no other '*'");
  }
  if (value.size() > kMaxTextLength) return Refused(u"the name is longer than 259 characters");
  ExclusionRule rule;
  rule.kind = ExclusionKind::kName;
  // Folded here for a uniform rule text; RuleMatches folds both sides anyway.
  rule.pattern = Folded(value);
  return Accepted(std::move(rule));
}

ExclusionLine ParseDigest(std::u16string_view value, ExclusionKind kind) {
  // A SHA-1 has 20 bytes and an MD5 has 16, at two digits a byte.
  const std::size_t digits = kind == ExclusionKind::kSha1 ? 40 : 32;
  const char16_t* what = kind == ExclusionKind::kSha1 ? u"SHA-1" : u"MD5";
  bool hex = value.size() == digits;
  for (const char16_t c : value) hex = hex && IsHex(c);
  if (!hex) {
    return Refused(std::u16string(u"an ") + what + u" digest is " +
                   (kind == ExclusionKind::kSha1 ? u"40" : u"32") + u" hexadecimal digits");
  }
  ExclusionRule rule;
  rule.kind = kind;
  // The case affects only how the rule is shown, since digests are compared without regard to it.
  rule.pattern = kind == ExclusionKind::kSha1 ? Upper(value) : Folded(value);
  return Accepted(std::move(rule));
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool DecodeUtf8(std::string_view bytes, std::u16string& out, std::size_t& badOffset) {
  out.clear();
  // Enough for the whole result: a sequence never gives more UTF-16 units than it has bytes, four
  // bytes giving two.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::uint32_t c = 0;
    std::size_t length = 0;
    if (lead < 0x80) {
      c = lead;
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // Leads C0 and C1 are left out because they could only begin overlong forms, so the later
      // overlong test need not look at two-byte sequences.
      c = lead & 0x1F;
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      c = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07;
      length = 4;
    } else {
      // Reached by a continuation byte without a lead, by C0 and C1, and by F5 and above, which
      // would exceed U+10FFFF.
      badOffset = i;
      return false;
    }
    // Comes before the loop so that a sequence cut off at the end of the input is not read past
    // it.
    if (bytes.size() - i < length) {
      badOffset = i;
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) {
        badOffset = i;
        return false;
      }
      c = (c << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0, below the 0x800 where three-byte forms begin, and is refused. Leads
    // E0, F0 and F4 pass the first test, so the value itself must be checked.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      badOffset = i;
      return false;
    }
    if (c >= 0x10000) {
      // Makes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D
      // and whose lower ten bits 0x200 give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return true;
}

// `count` must not exceed the size of either list; RuleMatches passes the shorter one's.
bool KeyComponentsEqual(const std::vector<std::u16string_view>& a,
                        const std::vector<std::u16string_view>& b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!EqualFolded(a[i], b[i])) return false;
  }
  return true;
}

bool ViewCovered(ExclusionView rule, std::uint32_t view) {
  // Compares the numbers of two different enums: ExclusionView's k32 and k64 must keep the values
  // of FoundInView, which the subject carries.
  return rule == ExclusionView::kBoth || static_cast<std::uint32_t>(rule) == view;
}

// subject.kind carries the numbers of LocationKind: 1 a file, 2 a registry value, 3 a registry
// key. Name rules apply to all three, digest and path rules to files, key rules to the registry.
bool RuleMatches(const ExclusionRule& rule, const ExclusionSubject& subject) {
  switch (rule.kind) {
    case ExclusionKind::kName: {
      if (!rule.pattern.empty() && rule.pattern.back() == u'*') {
        // The star is cut off and the rest compared as a prefix, so "riskware.*" also covers the
        // bare name "riskware.".
        return StartsWithFolded(
            subject.name, std::u16string_view(rule.pattern).substr(0, rule.pattern.size() - 1));
      }
      return EqualFolded(subject.name, rule.pattern);
    }
    case ExclusionKind::kSha1:
      // An unknown digest is empty and differs in length from the 40 digits of a parsed rule, so
      // it does not match.
      return subject.kind == 1 && EqualFolded(subject.sha1, rule.pattern);
    case ExclusionKind::kMd5:
      return subject.kind == 1 && EqualFolded(subject.md5, rule.pattern);
    case ExclusionKind::kPath: {
      if (subject.kind != 1) return false;
      const PathParts want = SplitPath(rule.expandedPath, true);
      const PathParts have = SplitPath(subject.text, true);
      // The rule may have fewer components than the file but not more, so a folder covers what
      // lies beneath it. "C:\Work\*\bin" covers "c:\work\one\bin\x.exe", while "C:\Work\on" does
      // not cover "C:\Work\one", because components match whole.
      if (want.network != have.network || want.parts.empty() ||
          want.parts.size() > have.parts.size()) {
        return false;
      }
      for (std::size_t i = 0; i < want.parts.size(); ++i) {
        if (!WildcardMatches(want.parts[i], have.parts[i])) return false;
      }
      return true;
    }
    case ExclusionKind::kKey: {
      if (subject.kind != 2 && subject.kind != 3) return false;
      if (!ViewCovered(rule.view, subject.view)) return false;
      std::u16string_view key = subject.text;
      if (subject.kind == 2) {
        // A value's key: everything before its name.
        const std::size_t last = key.rfind(u'\\');
        // Without a backslash there is no key in front of the value's name, so no rule can apply.
        if (last == std::u16string_view::npos) return false;
        key = key.substr(0, last);
      }
      const auto want = SplitPath(rule.pattern, false).parts;
      const auto have = SplitPath(key, false).parts;
      // The detected key is the excluded one or lies under it: a rule for "HKEY_USERS\A" covers
      // "HKEY_USERS\A\B" but not "HKEY_USERS\AB".
      if (want.size() <= have.size()) return KeyComponentsEqual(want, have, want.size());
      // The detected key holds the excluded one: removing it would remove that too.
      return subject.kind == 3 && KeyComponentsEqual(want, have, have.size());
    }
  }
  return false;
}

}  // namespace

// A fixed table in code, so the result does not depend on the locale of the machine. It maps one
// unit to one unit, which EqualFolded needs.
char16_t FoldNameCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Lower-case a-z, digits and punctuation end here unchanged.
  if (c < 0xC0) return c;
  // Latin-1: À-Þ except the multiplication sign.
  if (c <= 0xDE) return c == 0xD7 ? c : static_cast<char16_t>(c + 32);
  // Latin Extended-A: pairs, upper case at the even code point (with the odd stretch
  // Ĺ-Ň and Ź-Ž at the odd one).
  if (c >= 0x100 && c <= 0x17F) {
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
      // Here the odd code point is the capital: 0x139 becomes 0x13A, and 0x13A stays.
      return (c & 1) != 0 ? static_cast<char16_t>(c + 1) : c;
    }
    if (c == 0x178) return 0xFF;  // Ÿ
    // These have no partner beside them. Without this line the even ones would be joined to an
    // unrelated neighbour: 0x138 would become 0x139, itself a capital.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // 0x100 becomes 0x101, and 0x101 stays.
    return (c & 1) == 0 ? static_cast<char16_t>(c + 1) : c;
  }
  // Greek capitals Α-Ω (without the gap at U+03A2).
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);
  // Cyrillic: Ѐ-Џ and А-Я.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  return c;
}

// Gives the rule in the form ParseExclusionLine reads. A path shows its variables unexpanded, and
// a key names its view only when it is limited to one.
std::u16string ExclusionRuleText(const ExclusionRule& rule) {
  switch (rule.kind) {
    case ExclusionKind::kPath:
      return u"path:" + rule.pattern;
    case ExclusionKind::kKey:
      if (rule.view == ExclusionView::k32) return u"key:" + rule.pattern + u" view:32";
      if (rule.view == ExclusionView::k64) return u"key:" + rule.pattern + u" view:64";
      return u"key:" + rule.pattern;
    case ExclusionKind::kName:
      return u"name:" + rule.pattern;
    case ExclusionKind::kSha1:
      return u"sha1:" + rule.pattern;
    case ExclusionKind::kMd5:
      return u"md5:" + rule.pattern;
  }
  return {};
}

ExclusionLine ParseExclusionLine(std::u16string_view line, const EnvironmentLookup& environment) {
  // Measured before trimming, so blanks count towards the limit.
  if (line.size() > kMaxRuleLineUnits) return Refused(u"the line is too long");
  const std::u16string_view text = Trim(line);
  // Neither an error nor a rule; ParseExclusionLines passes over it.
  if (text.empty() || text.front() == u'#') return {};
  // The first colon ends the kind, so in "path:C:\Temp" the colon of the drive stays in the value.
  const std::size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos) {
    return Refused(u"expected path:, key:, name:, sha1: or md5: before the value");
  }
  const std::u16string_view kind = text.substr(0, colon);
  const std::u16string_view value = Trim(text.substr(colon + 1));
  // Checked before the kind is known, so an unknown kind without a value is reported as lacking
  // one.
  if (value.empty()) return Refused(u"the rule " + std::u16string(kind) + u": has no value");
  if (EqualFolded(kind, u"path")) return ParsePath(value, environment);
  if (EqualFolded(kind, u"key")) return ParseKey(value);
  if (EqualFolded(kind, u"name")) return ParseName(value);
  if (EqualFolded(kind, u"sha1")) return ParseDigest(value, ExclusionKind::kSha1);
  if (EqualFolded(kind, u"md5")) return ParseDigest(value, ExclusionKind::kMd5);
  return Refused(u"unknown rule \"" + std::u16string(kind) +
                 u":\" (expected path:, key:, name:, sha1: or md5:)");
}

bool ParseExclusionLines(const std::vector<std::u16string>& lines,
                         const EnvironmentLookup& environment, std::vector<ExclusionRule>& rules,
                         ExclusionError& error) {
  // Rules gather here first, so one refused line leaves the caller's `rules` as they were instead
  // of half extended.
  std::vector<ExclusionRule> parsed;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ExclusionLine line = ParseExclusionLine(lines[i], environment);
    if (line.kind == ExclusionLine::Kind::kError) {
      // Lines are numbered from 1 for the reader of the message.
      error = {static_cast<std::uint32_t>(i + 1), std::move(line.error)};
      return false;
    }
    if (line.kind == ExclusionLine::Kind::kRule) parsed.push_back(std::move(line.rule));
  }
  // Appends, so rules from several sources can be collected by repeated calls, and their order
  // decides which one Match reports.
  rules.insert(rules.end(), parsed.begin(), parsed.end());
  return true;
}

bool ParseExclusionFile(std::string_view bytes, const EnvironmentLookup& environment,
                        std::vector<ExclusionRule>& rules, ExclusionError& error) {
  // The UTF-8 byte order mark that some editors write; left in, it would become part of the first
  // line's kind.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::u16string text;
  std::size_t bad = 0;
  if (!DecodeUtf8(bytes, text, bad)) {
    std::uint32_t line = 1;
    for (std::size_t i = 0; i < bad; ++i) line += bytes[i] == '\n';
    error = {line, u"the file is not UTF-8 text"};
    return false;
  }
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  // The equality lets the text after the last line break count as a line, even an empty one, which
  // is then passed over as blank. It ends because `start` moves past the size after the last line.
  while (start <= text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line = std::u16string_view(text).substr(start, end - start);
    // Takes off the first half of a Windows line ending, which Trim would leave on the value.
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return ParseExclusionLines(lines, environment, rules, error);
}

// The first matching rule in the order of the set wins. The pointer refers into the set and holds
// only while its rules are unchanged, so callers copy the text at once.
const ExclusionRule* ExclusionSet::Match(const ExclusionSubject& subject) const {
  for (const ExclusionRule& rule : rules_) {
    if (RuleMatches(rule, subject)) return &rule;
  }
  return nullptr;
}

// Lets DetectionList::ExcludeByDigests leave early when digests cannot change a result.
bool ExclusionSet::HasDigestRules() const {
  for (const ExclusionRule& rule : rules_) {
    if (rule.kind == ExclusionKind::kSha1 || rule.kind == ExclusionKind::kMd5) return true;
  }
  return false;
}

}  // namespace velmora
