// Field access within a trace record.
#include "traces/trace_record.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(TraceRecord, TypeNameAndPath) {
  EXPECT_EQ(TraceRecordType(u"6|Adware.X|programfilesdir+\\x\\y.exe"), 6);
  EXPECT_EQ(TraceRecordName(u"6|Adware.X 2|p"), std::u16string_view(u"Adware.X 2"));
  // The path is everything after the second delimiter, so a later "|" stays in it. A record that
  // ends at that delimiter has an empty path, not a missing one.
  EXPECT_EQ(TraceRecordPathField(u"6|A|C:\\a|b"), std::u16string_view(u"C:\\a|b"));
  EXPECT_EQ(TraceRecordPathField(u"6|A|"), std::u16string_view(u""));
  EXPECT_EQ(TraceRecordType(u"no delimiter"), std::nullopt);
  EXPECT_EQ(TraceRecordName(u"6|only one"), std::nullopt);
}

TEST(TraceRecord, DelimitersBeyond260CharactersAreMissing) {
  // The second argument counts delimiters from zero: 1 asks for the second, which is why the "|"
  // at index 1 is passed over. With 257 fill units at indexes 2 to 258 it falls at 259, the last
  // index searched.
  const std::u16string record = u"7|" + std::u16string(257, u'n') + u"|x";  // "|" at index 259
  EXPECT_EQ(FindFieldDelimiter(record, 1), 259u);
  const std::u16string further = u"7|" + std::u16string(258, u'n') + u"|x";  // index 260
  EXPECT_EQ(FindFieldDelimiter(further, 1), std::u16string_view::npos);
  EXPECT_EQ(TraceRecordName(further), std::nullopt);
}

TEST(TraceRecord, TypeReadsLikeWtoi) {
  struct Case {
    std::u16string_view text;
    int value;
  };
  // Leading blanks and one sign are accepted, reading stops at the first non-digit, and overflow
  // clamps to the limits of int.
  const Case cases[] = {{u"6", 6},
                        {u" 7", 7},
                        {u"\t+7", 7},
                        {u"-6", -6},
                        {u"7x", 7},
                        {u"x7", 0},
                        {u"", 0},
                        {u"007", 7},
                        {u"99999999999", 2147483647},
                        {u"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseRecordInteger(c.text), c.value) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace
}  // namespace velmora
