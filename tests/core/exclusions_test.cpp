/*
 * Parses exclusion lines and whole exclusion files, then matches the resulting rules against
 * detected locations. The tests follow that path: one line becomes a rule with a normalized
 * printed form, a file becomes a list of rules or an error with its line number, and a set built
 * from rules answers which of them covers a location. Environment variables come from a fixed
 * table, so the results do not depend on the machine. Refused input is tested as closely as
 * accepted input, since a misread rule would exclude the wrong thing.
 */
#include "detection/exclusions.h"

#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {

// Stands in for the process environment with two variables. Any other name gives nothing, which
// the parser has to treat as an error and not as an empty text: "path:%NoSuchVariable%\x" is
// refused.
std::optional<std::u16string> TestEnvironment(std::u16string_view name) {
  static const std::map<std::u16string, std::u16string> values = {
      {u"ProgramFiles", u"C:\\Program Files"}, {u"SystemDrive", u"C:"}};
  const auto found = values.find(std::u16string(name));
  if (found == values.end()) return std::nullopt;
  return found->second;
}

ExclusionLine Parse(std::u16string_view line) { return ParseExclusionLine(line, TestEnvironment); }

TEST(ExclusionLine, AcceptedLinesAndHowTheyPrint) {
  // Two texts are expected for a path: the printed one keeps %ProgramFiles% as written, the
  // expanded one has its value. In the expansion "100%%" becomes "100%", while the single percent
  // sign in "50% off" stays as it is.
  const struct {
    std::u16string_view line;
    ExclusionKind kind;
    std::u16string_view printed;
    std::u16string_view expanded;  // paths only
  } cases[] = {
      {u"path:%ProgramFiles%\\Contoso\\*.exe", ExclusionKind::kPath,
       u"path:%ProgramFiles%\\Contoso\\*.exe", u"C:\\Program Files\\Contoso\\*.exe"},
      {u"  PATH:  C:\\Tools\\  ", ExclusionKind::kPath, u"path:C:\\Tools\\", u"C:\\Tools\\"},
      {u"path:%SystemDrive%\\100%%\\x", ExclusionKind::kPath, u"path:%SystemDrive%\\100%%\\x",
       u"C:\\100%\\x"},
      {u"path:\\\\server\\share\\a?.dll", ExclusionKind::kPath, u"path:\\\\server\\share\\a?.dll",
       u"\\\\server\\share\\a?.dll"},
      {u"path:C:\\50% off", ExclusionKind::kPath, u"path:C:\\50% off", u"C:\\50% off"},
      {u"key:hkey_local_machine\\Software\\Contoso\\",
       ExclusionKind::kKey,
       u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso",
       {}},
      {u"key:HKEY_CURRENT_USER\\Software\\My Key view:64",
       ExclusionKind::kKey,
       u"key:HKEY_CURRENT_USER\\Software\\My Key view:64",
       {}},
      {u"key:HKEY_USERS\\S-1\\x\\ \tVIEW:32",
       ExclusionKind::kKey,
       u"key:HKEY_USERS\\S-1\\x view:32",
       {}},
      {u"key:HKEY_CLASSES_ROOT", ExclusionKind::kKey, u"key:HKEY_CLASSES_ROOT", {}},
      {u"name:Riskware.Contoso.*", ExclusionKind::kName, u"name:riskware.contoso.*", {}},
      {u"name:Adware.Ürgen", ExclusionKind::kName, u"name:adware.ürgen", {}},
      {u"sha1:0123456789abcdef0123456789ABCDEF01234567",
       ExclusionKind::kSha1,
       u"sha1:0123456789ABCDEF0123456789ABCDEF01234567",
       {}},
      {u"md5:0123456789ABCDEF0123456789abcdef",
       ExclusionKind::kMd5,
       u"md5:0123456789abcdef0123456789abcdef",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.line)));
    const ExclusionLine line = Parse(c.line);
    // A refused line has no rule worth checking, so the test stops here and prints the parser's
    // message.
    ASSERT_EQ(line.kind, ExclusionLine::Kind::kRule) << ::testing::PrintToString(line.error);
    EXPECT_EQ(line.rule.kind, c.kind);
    // Printing normalizes the line: kind in lower case, root key in upper case, no backslash at
    // the end of a key, names and MD5 in lower case, SHA-1 in upper case. A path keeps its closing
    // backslash and its variables.
    EXPECT_EQ(ExclusionRuleText(line.rule), c.printed);
    // For keys, names and digests the table leaves the last column out, so this also checks that
    // their expanded path is empty.
    EXPECT_EQ(line.rule.expandedPath, c.expanded);
    // The printed line reads back as the same rule.
    const ExclusionLine again = Parse(ExclusionRuleText(line.rule));
    ASSERT_EQ(again.kind, ExclusionLine::Kind::kRule);
    // The whole rule is compared, not only its text, so nothing may get lost in printing. A view,
    // for example, has to survive as " view:32".
    EXPECT_EQ(again.rule, line.rule);
  }
}

TEST(ExclusionLine, NothingInCommentsAndBlankLines) {
  // Blanks in front of "#" do not turn a comment into a rule. Such lines are a kind of their own
  // and not an error, so a file may contain them freely.
  for (const std::u16string_view line : {u"", u"   ", u"\t", u"# path:C:\\x", u"  #key:x"}) {
    EXPECT_EQ(Parse(line).kind, ExclusionLine::Kind::kNothing);
  }
}

TEST(ExclusionLine, RefusedLines) {
  // One line for each reason to refuse. Several are near misses of accepted lines:
  // "name:*.contoso" has its wildcard at the front, where only one at the end is allowed, and the
  // short SHA-1 has 16 digits where 40 are needed.
  for (const std::u16string_view line : {
           u"C:\\Program Files\\Contoso",         // no kind
           u"file:C:\\x",                         // unknown kind
           u"path:",                              // no value
           u"path:   ",                           //
           u"path:Contoso\\x.exe",                // not a full path
           u"path:\\Windows\\x.exe",              // no drive
           u"path:*:\\x",                         // a drive that is a pattern
           u"path:\\/\\\\",                       // separators only, no server: a fuzzing finding
           u"path:\\\\server",                    // a server without a share
           u"path:C:\\a|b",                       // not a path character
           u"path:%NoSuchVariable%\\x",           // not set
           u"key:HKLM\\Software\\Contoso",        // short root name
           u"key:Software\\Contoso",              // no root
           u"key:HKEY_LOCAL_MACHINE\\a\\\\b",     // an empty key name
           u"key:HKEY_LOCAL_MACHINE\\a view:86",  // no such view
           u"key:HKEY_USERS\\S view:HKEY_USERS\\.ER  \\",     // the same behind blanks and a
                                                              // backslash: a fuzzing finding
           u"name:*.contoso",                                 // '*' not at the end
           u"name:a*b*",                                      //
           u"sha1:0123456789abcdef",                          // too short
           u"sha1:0123456789abcdef0123456789abcdef0123456g",  // not hex
           u"md5:0123456789abcdef0123456789abcdef0",          // too long
       }) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(line)));
    const ExclusionLine parsed = Parse(line);
    EXPECT_EQ(parsed.kind, ExclusionLine::Kind::kError);
    // A refusal always has to come with a text that says why.
    EXPECT_NE(parsed.error, u"");
  }
  // These two are well formed and fail by length alone: a path of 303 characters and a name of
  // 5000.
  EXPECT_EQ(Parse(u"path:C:\\" + std::u16string(300, u'a')).kind, ExclusionLine::Kind::kError);
  EXPECT_EQ(Parse(u"name:" + std::u16string(5000, u'a')).kind, ExclusionLine::Kind::kError);
}

TEST(ExclusionFile, LinesCommentsLineEndsAndTheLineOfAnError) {
  std::vector<ExclusionRule> rules;
  ExclusionError error;
  ASSERT_TRUE(
      ParseExclusionFile("\xEF\xBB\xBF# ours\r\nname:a\r\n\r\n  md5:"
                         "0123456789abcdef0123456789abcdef\nkey:HKEY_USERS\\x",
                         TestEnvironment, rules, error));
  // The text starts with a byte order mark and mixes both line ends. The comment and the blank
  // line give no rule, which leaves the name, the digest and the key.
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[2].kind, ExclusionKind::kKey);

  // A bad line: its number, and nothing of the file taken.
  EXPECT_FALSE(
      ParseExclusionFile("name:b\r\n# x\r\n\r\nname:*c\r\n", TestEnvironment, rules, error));
  EXPECT_EQ(error.line, 4u);
  EXPECT_EQ(rules.size(), 3u);
  // Bytes that are not UTF-8: an overlong slash on line 2, a lone surrogate on line 3.
  EXPECT_FALSE(ParseExclusionFile("name:a\n\xC0\xAF\n", TestEnvironment, rules, error));
  // Broken encoding is reported with its line, just like a bad rule, and is not replaced by some
  // other character.
  EXPECT_EQ(error.line, 2u);
  EXPECT_FALSE(ParseExclusionFile("name:a\nname:b\n\xED\xA0\x80", TestEnvironment, rules, error));
  EXPECT_EQ(error.line, 3u);
  // Non-ASCII text in UTF-8 is read as such.
  ASSERT_TRUE(ParseExclusionFile("path:C:\\\xE4\xB8\xAD\\x", TestEnvironment, rules, error));
  // The three bytes E4 B8 AD are one character, U+4E2D. Had they been widened byte by byte, the
  // path would hold three.
  EXPECT_EQ(rules.back().expandedPath, u"C:\\\u4e2d\\x");
}

// Location kinds as the detection model numbers them.
constexpr std::uint32_t kFile = 1;
constexpr std::uint32_t kValue = 2;
constexpr std::uint32_t kKey = 3;

TEST(ExclusionSet, WhatEachKindOfRuleCovers) {
  // The subject lists the detection name, the location text, the kind and, where a case needs
  // them, the registry view, the MD5 and the SHA-1. For a value, the last part of the text is the
  // value's name: a rule for the key "Contoso\Run" does not cover the value "Contoso\Run", because
  // that value lies in the key "Contoso".
  const struct {
    std::u16string_view rule;
    ExclusionSubject subject;
    bool covered;
  } cases[] = {
      // Paths: the file, or everything below the folder, wildcards within one component,
      // letter case aside; never a registry location.
      {u"path:%ProgramFiles%\\Contoso",
       {u"x", u"c:\\program files\\contoso\\bin\\a.exe", kFile},
       true},
      {u"path:C:\\Program Files\\Contoso",
       {u"x", u"C:\\Program Files\\Contoso2\\a.exe", kFile},
       false},
      {u"path:C:\\Tools\\*.dll", {u"x", u"C:\\Tools\\agent.dll", kFile}, true},
      {u"path:C:\\Tools\\*.dll", {u"x", u"C:\\Tools\\sub\\agent.exe", kFile}, false},
      {u"path:C:\\*\\agent.dll", {u"x", u"C:\\Tools\\Sub\\agent.dll", kFile}, false},
      {u"path:C:\\Tools\\ag?nt.dll", {u"x", u"C:\\tools\\AGENT.DLL", kFile}, true},
      {u"path:C:\\Tools\\ag?nt.dll", {u"x", u"C:\\tools\\agnt.dll", kFile}, false},
      {u"path:C:\\Tools\\a*b*c", {u"x", u"C:\\Tools\\aXbYbZc", kFile}, true},
      {u"path:C:\\ДАННЫЕ", {u"x", u"C:\\данные\\a.exe", kFile}, true},
      {u"path:C:\\Tools", {u"x", u"HKEY_LOCAL_MACHINE\\C:\\Tools", kKey}, false},
      {u"path:\\\\srv\\share", {u"x", u"C:\\srv\\share\\a.exe", kFile}, false},
      // Keys: the key and what lies below, a value of such a key, and a detected key that
      // holds the excluded one; in both views unless one is named.
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso",
       {u"x", u"HKEY_LOCAL_MACHINE\\SOFTWARE\\contoso\\Agent", kKey, 64},
       true},
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso",
       {u"x", u"HKEY_LOCAL_MACHINE\\Software\\Contoso\\Run", kValue, 32},
       true},
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso\\Run",
       {u"x", u"HKEY_LOCAL_MACHINE\\Software\\Contoso\\Run", kValue, 32},
       false},
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso\\Agent",
       {u"x", u"HKEY_LOCAL_MACHINE\\Software\\Contoso", kKey, 32},
       true},
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso\\Agent",
       {u"x", u"HKEY_LOCAL_MACHINE\\Software\\Contoso\\Run", kValue, 32},
       false},
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso",
       {u"x", u"HKEY_LOCAL_MACHINE\\Software\\ContosoX", kKey, 32},
       false},
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso",
       {u"x", u"HKEY_CURRENT_USER\\Software\\Contoso", kKey, 32},
       false},
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso view:64",
       {u"x", u"HKEY_LOCAL_MACHINE\\Software\\Contoso", kKey, 32},
       false},
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso view:64",
       {u"x", u"HKEY_LOCAL_MACHINE\\Software\\Contoso", kKey, 64},
       true},
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso view:32",
       {u"x", u"HKEY_LOCAL_MACHINE\\Software\\Contoso\\v", kValue, 32},
       true},
      {u"key:HKEY_LOCAL_MACHINE\\Software\\Contoso",
       {u"x", u"C:\\Software\\Contoso", kFile},
       false},
      // Names: exact or by prefix, letter case aside, for every kind of location.
      {u"name:Riskware.Contoso", {u"riskware.contoso", u"C:\\a.exe", kFile}, true},
      {u"name:Riskware.Contoso", {u"riskware.contoso.b", u"C:\\a.exe", kFile}, false},
      {u"name:riskware.*", {u"riskware.contoso.b", u"HKEY_USERS\\x", kKey, 32}, true},
      {u"name:riskware.*", {u"riskwar", u"C:\\a.exe", kFile}, false},
      // Digests: only of a file whose digests are known.
      {u"sha1:0123456789abcdef0123456789abcdef01234567",
       {u"x", u"C:\\a.dll", kFile, 0, u"", u"0123456789ABCDEF0123456789ABCDEF01234567"},
       true},
      {u"sha1:0123456789abcdef0123456789abcdef01234567", {u"x", u"C:\\a.dll", kFile}, false},
      {u"md5:0123456789abcdef0123456789abcdef",
       {u"x", u"C:\\a.dll", kFile, 0, u"0123456789abcdef0123456789abcdef", u""},
       true},
      {u"md5:0123456789abcdef0123456789abcdef",
       {u"x", u"C:\\a.dll", kFile, 0, u"ffff456789abcdef0123456789abcdef", u""},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        ::testing::PrintToString(std::u16string(c.rule) + u" / " + std::u16string(c.subject.text)));
    // The rule goes through the parser and is not built by hand, so variables are expanded and
    // letter case is normalized as for a real line.
    const ExclusionLine line = Parse(c.rule);
    ASSERT_EQ(line.kind, ExclusionLine::Kind::kRule);
    // The set holds this one rule, so a match can come from no other.
    const ExclusionSet set({line.rule});
    // Match gives the covering rule or null; the table only asks whether there was one.
    EXPECT_EQ(set.Match(c.subject) != nullptr, c.covered);
  }
}

TEST(ExclusionSet, TheFirstCoveringRuleIsTheOneNamed) {
  std::vector<ExclusionRule> rules;
  ExclusionError error;
  ASSERT_TRUE(
      ParseExclusionFile("name:other\nname:adware.*\npath:C:\\x", TestEnvironment, rules, error));
  const ExclusionSet set(rules);
  // Two rules cover this subject, the second by its name and the third by its path. The order in
  // the file decides, so the second is reported even though both would exclude the location.
  const ExclusionRule* rule = set.Match({u"adware.a", u"C:\\x\\y", kFile});
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(ExclusionRuleText(*rule), u"name:adware.*");
  // None of the three lines is a digest rule.
  EXPECT_FALSE(set.HasDigestRules());
  // A set made without rules is a valid one and reports itself as empty.
  EXPECT_TRUE(ExclusionSet().Empty());
}

}  // namespace
}  // namespace velmora
