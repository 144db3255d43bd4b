// The configuration format's reader: section search, key search, string and integer values,
// over texts held in blocks of exactly their length.
#include "shell/config_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/exact_text.h"

namespace velmora {
namespace {

using testing::ExactText;
using testing::Narrow;

std::u16string Repeat(char16_t c, std::size_t n) { return std::u16string(n, c); }

// The stored value, or nothing when the key was not found; checks the terminator and that
// an absent key leaves the destination alone.
std::optional<std::u16string> ReadString(std::u16string_view text, std::u16string_view key,
                                         std::u16string_view section = u"GUI") {
  ConfigString destination;
  destination.fill(u'Z');
  const ExactText exact(text);
  const std::optional<std::size_t> found = FindConfigString(destination, key, exact, section);
  ConfigString again;
  again.fill(u'Z');
  EXPECT_EQ(ReadConfigString(again, key, exact, section), found.value_or(0));
  if (!found) {
    for (char16_t c : destination) EXPECT_EQ(c, u'Z') << "an absent key wrote the destination";
    return std::nullopt;
  }
  EXPECT_LE(*found, kConfigTextUnits - 1);
  EXPECT_EQ(destination[*found], u'\0');
  return std::u16string(destination.data(), *found);
}

TEST(FindSection, FindsTheHeaderAndReturnsItsLineEnd) {
  const std::u16string name259 = Repeat(u'a', 259);
  const std::u16string name260 = Repeat(u'a', 260);
  struct Case {
    std::u16string text;
    std::u16string section;
    std::size_t expected;
  } cases[] = {
      {u"[General]\r\nRefer=x", u"General", 10},
      {u"[General]\r\nRefer=x", u"general", 10},
      {u"x=1\r\n[gui]\r\nA=1", u"GUI", 11},
      {u"[GUI] \r\nA=1", u"GUI", 7},  // text after "]" is ignored
      {u"[GUI]trailing\nA=1", u"GUI", 13},
      {u"[Other]\r\n[GUI]\r\n", u"GUI", 15},
      {u"[Other]\r\nA=1", u"GUI", 0},
      {u"[ GUI]\r\n", u"GUI", 0},           // nothing is trimmed
      {u"[GUI", u"GUI", 0},                 // "[" without "]": the search ends
      {u"[Other\r\n[GUI]\r\n", u"GUI", 0},  // the first "]" closes "Other\r\n[GUI"
      {u"[GUI]", u"GUI", 0},                // no line end after the matching header
      {u"", u"GUI", 0},
      {u"[" + name259 + u"]\n", name259, 261},
      {u"[" + name260 + u"]\n", name260, 0},  // longer than the format's name buffer
  };
  for (const Case& c : cases) {
    const ExactText text(c.text);
    EXPECT_EQ(FindSection(text, c.section), c.expected) << Narrow(c.text.substr(0, 20));
  }
}

TEST(ReadConfigString, KeySearch) {
  const std::u16string longKey = Repeat(u'k', 300);
  struct Case {
    std::u16string text;
    std::u16string key;
    std::u16string section;
    std::optional<std::u16string> expected;
  } cases[] = {
      {u"[GUI]\r\nWarningTextAlignment=Left", u"warningtextalignment", u"GUI", u"Left"},
      {u"[gui]\r\nMAINIMAGE=IDR_MAIN\r\n", u"MainImage", u"GUI", u"IDR_MAIN"},
      {u"[GUI]\r\nCloseButtonX =765", u"CloseButtonX", u"GUI", std::nullopt},
      {u"[GUI]\r\nRefer= quintaro ", u"Refer", u"GUI", u" quintaro "},
      {u"[GUI]\r\nA=first\r\nA=second", u"A", u"GUI", u"first"},
      {u"[GUI]\r\nA\r\nA=1", u"A", u"GUI", u"1"},  // a line without "=" is dropped
      {u"[GUI]\r\n\r\n\r\nA=1", u"A", u"GUI", u"1"},
      {u"[GUI]\nA=1\nB=2", u"B", u"GUI", u"2"},
      {u"[GUI]\r\nA=", u"A", u"GUI", u""},
      {u"[GUI]\r\nA", u"A", u"GUI", std::nullopt},
      {u"", u"A", u"GUI", std::nullopt},
      // A key of a section is also found in a later one, never in an earlier one.
      {u"[General]\r\n[GUI]\r\nRefer=q", u"Refer", u"General", u"q"},
      {u"[General]\r\nMainImage=M\r\n[GUI]\r\nX=1", u"MainImage", u"GUI", std::nullopt},
      // Without its section, the search runs from the start of the text.
      {u"A=1\r\n[Other]\r\nB=2", u"B", u"GUI", u"2"},
      {u"\uFEFF[GUI]\r\nA=1", u"A", u"GUI", u"1"},
      // Key parts too long for the format's key buffer never match, and cost nothing else.
      {u"[GUI]\r\n" + longKey + u"=v\r\nA=1", u"A", u"GUI", u"1"},
      {u"[GUI]\r\n" + longKey + u"\r\nA=1", u"A", u"GUI", u"1"},
      {u"[GUI]\r\n" + longKey + u"=v", longKey, u"GUI", std::nullopt},
      {u"[GUI]\r\n" + Repeat(u'k', 259) + u"=v", Repeat(u'k', 259), u"GUI", u"v"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadString(c.text, c.key, c.section), c.expected) << Narrow(c.key.substr(0, 20));
  }
}

TEST(ReadConfigString, EscapesAndLineEnds) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {u"A=a\\nb", u"a\nb"},       {u"A=a\\Nb", u"a\nb"},
      {u"A=a\\rb\\R", u"a\rb\r"},  {u"A=a\\tb", u"atb"},
      {u"A=a\\=b", u"a=b"},        {u"A=a\\\\b", u"a\\b"},
      {u"A=ab\\", u"ab\\"},         // the very last unit of the text
      {u"A=a\\\r\nB=1", u"a\r"},    // a backslash takes even a CR
      {u"A=a\\\nb", u"a\nb"},       // ... and a LF
      {u"A=one\r\nB=two", u"one"},  // CR, LF and a zero unit end a value
      {u"A=one\ntwo", u"one"},     {std::u16string(u"A=one\0two", 9), u"one"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadString(c.text, u"A"), c.expected);
}

TEST(ReadConfigString, CutsAt259Units) {
  EXPECT_EQ(ReadString(u"A=" + Repeat(u'x', 300), u"A"), Repeat(u'x', 259));
  EXPECT_EQ(ReadString(u"A=" + Repeat(u'x', 259) + u"\r\n", u"A"), Repeat(u'x', 259));
  EXPECT_EQ(ReadString(u"A=" + Repeat(u'x', 258), u"A"), Repeat(u'x', 258));
  std::u16string escaped = u"A=";
  for (int i = 0; i < 300; ++i) escaped += u"\\n";
  EXPECT_EQ(ReadString(escaped, u"A"), Repeat(u'\n', 259));
}

TEST(ReadConfigInt, FifteenUnitsConvertedLikeStrtol) {
  constexpr std::int32_t kUntouched = 99;
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::u16string value;
    std::int32_t expected;
    std::size_t units;
  } cases[] = {
      {u"765", 765, 3},
      {u" 12", 12, 3},
      {u"\t\v\f7", 7, 4},
      {u"12ab", 12, 4},
      {u"ab", 0, 2},
      {u"-5", -5, 2},
      {u"+7", 7, 2},
      {u"- 5", 0, 3},
      {u"", 0, 0},
      {u"1 2", 1, 3},
      {u"000000000000042", 42, 15},
      {u"0000000000000042", kUntouched, 0},  // 16 units: ignored
      {u"                x", kUntouched, 0},
      {u"2147483647", kMax, 10},
      {u"-2147483648", kMin, 11},
      {u"99999999999999", kMax, 14},
      {u"-99999999999999", kMin, 15},
  };
  for (const Case& c : cases) {
    std::int32_t value = kUntouched;
    const ExactText text(u"[GUI]\r\nN=" + c.value + u"\r\nM=1");
    EXPECT_EQ(ReadConfigInt(value, u"n", text), c.units);
    EXPECT_EQ(value, c.expected);
  }
}

TEST(ReadConfigInt, SearchesFromTheGuiSection) {
  std::int32_t value = 5;
  const ExactText general(u"[General]\r\nX=1\r\n[GUI]\r\nY=2");
  EXPECT_EQ(ReadConfigInt(value, u"X", general), 0u);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(ReadConfigInt(value, u"Y", general), 1u);
  EXPECT_EQ(value, 2);
  const ExactText empty(u"");
  EXPECT_EQ(ReadConfigInt(value, u"Y", empty), 0u);
  EXPECT_EQ(value, 2);
}

// The index gives every key's value exactly where the key search finds it, from every start:
// the first line wins over later ones and later sections, case is folded, lines without "="
// and keys too long for the format's buffer are passed over, a last line without "=" or line
// end holds no key.
TEST(ConfigKeyIndex, FindsWhatTheKeySearchFinds) {
  const std::u16string longKey = Repeat(u'k', 260);
  const std::u16string texts[] = {
      u"[General]\r\nRefer=q\r\nLastUpdate=120227 001057\r\n[GUI]\r\nMainImage=IDR_MAIN\r\n"
      u"mainimage=second\r\nMAINIMAGE=third\r\n[Other]\r\nRefer=later\r\nX=1",
      u"[GUI]\r\nA=first\r\nA=second\r\na=third\r\nB\r\nB=1\r\n\r\n\r\nC=",
      u"A=1\nB=2\rC=3\r\n=empty key\r\nD==two\r\nE",
      u"[GUI]\r\n" + longKey + u"=v\r\n" + Repeat(u'k', 259) + u"=w\r\nk=x",
      u"[GUI]\r\nA",
      u"=\r\n==\r\n[=]\r\n [GUI]=1\r\nA =2\r\n A=3",
      u"\uFEFF[GUI]\r\nA\u00C4=1\r\na\u00E4=2\r\nZ=\\\r\nY=last",
      u"",
  };
  for (const std::u16string& raw : texts) {
    const ExactText text(raw);
    // Every key part of the text, case variants of them, and keys it does not hold.
    std::vector<std::u16string> keys = {u"", u"A", u"missing", longKey, Repeat(u'k', 259)};
    for (std::size_t lineStart = 0; lineStart <= raw.size();) {
      const std::size_t end = raw.find_first_of(u"=\r\n", lineStart);
      const std::u16string part = raw.substr(lineStart, end - lineStart);
      keys.push_back(part);
      std::u16string upper = part;
      for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
      keys.push_back(upper);
      if (end == std::u16string::npos) break;
      lineStart = raw.find_first_of(u"\r\n", end);
      if (lineStart == std::u16string::npos) break;
      ++lineStart;
    }
    for (std::size_t start = 0; start <= raw.size(); ++start) {
      const ConfigKeyIndex index(text, start);
      for (const std::u16string& key : keys) {
        EXPECT_EQ(index.Find(key), FindKeyValue(text, start, key))
            << Narrow(raw.substr(0, 30)) << " from " << start << ", key " << Narrow(key);
      }
    }
  }
}

TEST(ConfigKeyIndex, ValueReadersTakeAFoundValue) {
  const ExactText text(u"[GUI]\r\nN=42\r\nS=a\\nb\r\nE=");
  const ConfigKeyIndex index(text, FindSection(text, u"GUI"));
  std::int32_t number = 7;
  EXPECT_EQ(ReadConfigIntAt(number, text, index.Find(u"n")), 2u);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(ReadConfigIntAt(number, text, index.Find(u"absent")), 0u);
  EXPECT_EQ(number, 42);
  ConfigString value;
  value.fill(u'Z');
  EXPECT_EQ(ReadConfigStringAt(value, text, index.Find(u"S")), 3u);
  EXPECT_EQ(ConfigStringView(value), u"a\nb");
  EXPECT_EQ(ReadConfigStringAt(value, text, index.Find(u"E")), 0u);
  EXPECT_EQ(ConfigStringView(value), u"");
  value.fill(u'Z');
  EXPECT_EQ(ReadConfigStringAt(value, text, std::nullopt), std::nullopt);
  for (char16_t c : value) EXPECT_EQ(c, u'Z');
}

TEST(Utf16Text, LittleEndianUnitsAndAnOddByteDropped) {
  const std::uint8_t bytes[] = {0xFF, 0xFE, '[', 0, 'A', 0x04, 0x42};
  const Utf16Text text(bytes, sizeof bytes);
  ASSERT_EQ(text.Count(), 3u);
  EXPECT_EQ(text.View(), std::u16string_view(u"\uFEFF[\u0441"));
  EXPECT_EQ(Utf16Text(bytes, 1).Count(), 0u);
  EXPECT_EQ(Utf16Text(nullptr, 8).Count(), 0u);
  EXPECT_EQ(Utf16Text().View(), std::u16string_view());
}

// Hostile texts: every reader stays inside the count and inside its 260-unit destination.
TEST(ConfigReader, BadInputIsReadWithinItsBounds) {
  const std::vector<std::u16string> texts = {
      u"[",
      u"[GUI",
      u"[GUI]",
      u"[GUI]\r",
      u"=",
      u"\\",
      u"A=\\",
      u"[GUI]\r\nA=\\",
      u"[GUI]\r\nA",
      u"[GUI]\r\nA=" + Repeat(u'9', 300),
      u"[" + Repeat(u'[', 300),
      u"[" + Repeat(u'g', 300) + u"]\r\nA=1",
      Repeat(u'A', 300) + u"=" + Repeat(u'\\', 301),
      Repeat(u'=', 300),
      Repeat(u'\n', 300),
  };
  for (const std::u16string& raw : texts) {
    const ExactText text(raw);
    EXPECT_LE(FindSection(text, u"GUI"), raw.size());
    ConfigString destination{};
    EXPECT_LE(ReadConfigString(destination, u"A", text, u"GUI"), kConfigTextUnits - 1);
    EXPECT_LE(ReadConfigString(destination, Repeat(u'A', 300), text, u"GUI"), kConfigTextUnits - 1);
    std::int32_t number = 0;
    EXPECT_LE(ReadConfigInt(number, u"A", text), 15u);
  }
}

}  // namespace
}  // namespace velmora
