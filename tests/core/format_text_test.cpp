// FormatText: the three conversions and the bound of the caller's buffer.
#include "base/format_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// Gives FormatText a buffer four units longer than the capacity it is told, so a write of up to
// four units too many changes a guard and fails the test.
std::u16string Format(std::size_t capacity, std::u16string_view format,
                      std::initializer_list<FormatArg> args, std::size_t* written = nullptr) {
  std::u16string buffer(capacity + 4, u'#');  // guard characters after the capacity
  const std::size_t n = FormatText(buffer.data(), capacity, format, args);
  if (written) *written = n;
  for (std::size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], u'#') << "overrun";
  // With capacity 0 there is no room for a terminator, and buffer[0] is itself a guard, so the
  // check below would fail.
  if (capacity == 0) return {};
  EXPECT_EQ(buffer[n], u'\0');
  return buffer.substr(0, n);
}

TEST(FormatText, Conversions) {
  EXPECT_EQ(Format(64, u"Traces scanned: %d", {42}), u"Traces scanned: 42");
  EXPECT_EQ(Format(64, u"%d%%", {90}), u"90%");
  EXPECT_EQ(Format(64, u"%s - Last update: %s", {u"Quintaro", u"30.12.2026"}),
            u"Quintaro - Last update: 30.12.2026");
  // The lowest int is written as a subtraction because 2147483648 does not fit a 32-bit int
  // literal.
  EXPECT_EQ(Format(64, u"%d and %d", {-2147483647 - 1, 4294967295u}),
            u"-2147483648 and 4294967295");
  EXPECT_EQ(Format(64, u"no per-cent sign", {7}), u"no per-cent sign");
  EXPECT_EQ(Format(64, u"missing %d|%s|", {}), u"missing ||");
  // Unknown conversions and a per-cent sign at the end come out as written.
  EXPECT_EQ(Format(64, u"%x %5d 100%", {1}), u"%x %5d 100%");
}

TEST(FormatText, CutsAtTheCallersBuffer) {
  std::size_t written = 0;
  // The capacity includes the terminator: 6 leaves room for five digits.
  EXPECT_EQ(Format(6, u"%d", {1234567}, &written), u"12345");
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(Format(4, u"ab%s", {u"cdef"}), u"abc");
  EXPECT_EQ(Format(1, u"anything", {}), u"");
  EXPECT_EQ(Format(0, u"anything", {}, &written), u"");
  EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace velmora
