// The location token table: normalisation, the order of the sources, what is skipped, and
// how a file trace's path field resolves.
#include "traces/location_tokens.h"

#include <gtest/gtest.h>

#include "core/fake_token_source.h"

namespace velmora {
namespace {

using testing::FakeTokenSource;
using testing::FakeValue;

TEST(LocationTokens, NamesAreNormalisedAndTheFirstSourceWins) {
  FakeTokenSource source;
  // Normalising drops spaces and lowers ASCII letters only: "ProgramFilesDir" becomes
  // "programfilesdir", while the last name keeps its capital umlauts and loses just the space.
  source.keys[TokenKey::kWindowsCurrentVersion] = {
      {u"ProgramFilesDir", kRegSz, u"C:\\Program Files"},
      {u"CommonFilesDir", kRegExpandSz, u"%ProgramFiles%\\Common Files"},
      {u"Äpfel Ü", kRegSz, u"umlauts stay"}};
  source.keys[TokenKey::kWindowsNtCurrentVersion] = {{u"SystemRoot", kRegSz, u"C:\\Windows"}};
  // Both spaces of the first name must go. The second name normalises to one that an earlier key
  // already supplied; it still gets an entry of its own, but a lookup returns the earlier value.
  source.keys[TokenKey::kShellFolders] = {{u"Common  AppData", kRegSz, u"C:\\ProgramData"},
                                          {u"programfilesdir", kRegSz, u"D:\\second"}};
  LocationTokenTable table;
  BuildLocationTokenTable(source, table);

  EXPECT_EQ(ResolveLocationToken(table, u"programfilesdir"),
            std::u16string_view(u"C:\\Program Files"));
  EXPECT_EQ(ResolveLocationToken(table, u"commonfilesdir"),
            std::u16string_view(u"%ProgramFiles%\\Common Files"));  // never expanded
  EXPECT_EQ(ResolveLocationToken(table, u"systemroot"), std::u16string_view(u"C:\\Windows"));
  EXPECT_EQ(ResolveLocationToken(table, u"commonappdata"), std::u16string_view(u"C:\\ProgramData"));
  // This lookup and the next differ only in the case of the last umlaut; the stored name ends in
  // U+00DC, so the lower-case form finds nothing.
  EXPECT_EQ(ResolveLocationToken(table, u"Äpfelü"), std::nullopt);
  EXPECT_EQ(ResolveLocationToken(table, u"Äpfel\u00DC"), std::u16string_view(u"umlauts stay"));
  // A lookup compares the token as given and does not normalise it, so a caller must pass the
  // normalised form.
  EXPECT_EQ(ResolveLocationToken(table, u"ProgramFilesDir"), std::nullopt);  // case-sensitive
  EXPECT_EQ(ResolveLocationToken(table, u"temp"), std::u16string_view(u"C:\\Temp"));
  EXPECT_EQ(ResolveLocationToken(table, u"userprofile"), std::u16string_view(u"C:\\Users\\me"));
  // Registry entries in key order, then temp and userprofile.
  ASSERT_EQ(table.Count(), 8u);
  // Three values from the first key, one from the second and two from the third take places 0 to
  // 5, the repeated name included, which puts temp at 6.
  EXPECT_EQ(table.names[0], u"programfilesdir");
  EXPECT_EQ(table.names[6], u"temp");
  EXPECT_EQ(table.names[7], u"userprofile");
}

TEST(LocationTokens, UnusableValuesLeaveNoEntry) {
  FakeTokenSource source;
  // Types 3 and 4 are REG_BINARY and REG_DWORD, not text. The third value has a text type but is
  // flagged false, and it is dropped as well. Only the desktop value stays, followed by temp and
  // userprofile.
  source.keys[TokenKey::kShellFolders] = {{u"Binary", 3, u"xx"},
                                          {u"Dword", 4, u""},
                                          {u"Unreadable", kRegSz, u"", false},
                                          {u"Desktop", kRegSz, u"C:\\Users\\me\\Desktop"}};
  source.temp = std::nullopt;
  source.profile = std::nullopt;
  LocationTokenTable table;
  BuildLocationTokenTable(source, table);
  ASSERT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.names[0], u"desktop");
  // A folder the source cannot supply still has an entry, with empty text. That differs from an
  // unknown token, which gives nullopt: a trace path using temp then resolves to the text after
  // the plus sign instead of being skipped.
  EXPECT_EQ(ResolveLocationToken(table, u"temp"), std::u16string_view(u""));
  EXPECT_EQ(ResolveLocationToken(table, u"userprofile"), std::u16string_view(u""));
}

TEST(LocationTokens, ValuesAddedAfterTheCountAreNotTaken) {
  FakeTokenSource source;
  source.keys[TokenKey::kShellFolders] = {{u"Desktop", kRegSz, u"D"}};
  // The late value appears between counting and reading. The table must not grow for it: one
  // counted place plus the two fixed entries makes three, and temp stays at index 1.
  source.addedAfterCount = {{u"Late", kRegSz, u"L"}};
  LocationTokenTable table;
  BuildLocationTokenTable(source, table);
  // The one counted place went to the late value; temp and userprofile still have theirs.
  ASSERT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.names[1], u"temp");
}

TEST(LocationTokens, ResolveTracePath) {
  LocationTokenTable table;
  // Names and values are parallel lists matched by index, so they must have the same length.
  table.names = {u"temp", u"programfilesdir", u"empty"};
  table.values = {u"C:\\Users\\me\\AppData\\Local\\Temp", std::u16string(250, u'p'), u""};
  struct Case {
    std::u16string_view field;
    TracePathKind kind;
    std::u16string_view path;
  };
  // The plus sign is not copied, so this path would be 250 + 1 + 9 = 260 characters, and 261 with
  // its terminator. The next one has 259, or 260 with the terminator, and is the longest that
  // fits. These strings are named locals because Case holds views, which would dangle on
  // temporaries.
  const std::u16string longRest = u"programfilesdir+\\" + std::u16string(9, u'x');
  const std::u16string fits = u"programfilesdir+\\" + std::u16string(8, u'x');
  const std::u16string fitsPath = std::u16string(250, u'p') + u"\\" + std::u16string(8, u'x');
  // A plus sign followed by a backslash marks a token only when a bare name stands before it: with
  // nothing before it, or with a path such as "C:\x", the field is taken literally. A bare name
  // the table does not hold, wrong letter case included, means skip and not literal, and so does a
  // result that is too long.
  const Case cases[] = {
      {u"temp+\\x.exe", TracePathKind::kResolved, u"C:\\Users\\me\\AppData\\Local\\Temp\\x.exe"},
      {u"empty+\\x.exe", TracePathKind::kResolved, u"\\x.exe"},
      {u"C:\\Windows\\x.exe", TracePathKind::kLiteral, u"C:\\Windows\\x.exe"},
      {u"+\\foo", TracePathKind::kLiteral, u"+\\foo"},
      {u"C:\\x+\\y", TracePathKind::kLiteral, u"C:\\x+\\y"},
      {u"relative.exe", TracePathKind::kLiteral, u"relative.exe"},
      {u"nosuchtoken+\\a", TracePathKind::kSkip, u""},
      {u"ProgramFilesDir+\\a", TracePathKind::kSkip, u""},
      {fits, TracePathKind::kResolved, fitsPath},
      {longRest, TracePathKind::kSkip, u""},
  };
  for (const Case& c : cases) {
    TracePath path;
    const TracePathKind kind = ResolveTracePath(table, c.field, path);
    EXPECT_EQ(kind, c.kind) << std::string(c.field.begin(), c.field.end());
    // The path is compared only for the resolved and literal kinds; after a skip its content is
    // left unchecked. For those two kinds the text must also end in a zero just past its length.
    if (kind != TracePathKind::kSkip) {
      EXPECT_EQ(path.View(), c.path);
      EXPECT_EQ(path.text[path.length], u'\0');
    }
  }
}

}  // namespace
}  // namespace velmora
