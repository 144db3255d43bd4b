// A DateTimeFormatter with fixed pictures ("yyyy-MM-dd", "HH:mm:ss"), or failing on request.
#pragma once

#include <string>

#include "base/date_time_text.h"

namespace velmora::testing {

class FakeDateTimeFormatter final : public DateTimeFormatter {
 public:
  bool dateFails = false;
  bool timeFails = false;
  std::u16string datePrefix;  // put before the date, to make it as long as a test needs

  std::u16string ShortDate(const CalendarTime& t) const override {
    if (dateFails) return {};
    return datePrefix + Digits(t.year, 4) + u"-" + Digits(t.month, 2) + u"-" + Digits(t.day, 2);
  }
  std::u16string Time24(const CalendarTime& t) const override {
    if (timeFails) return {};
    return Digits(t.hour, 2) + u":" + Digits(t.minute, 2) + u":" + Digits(t.second, 2);
  }

 private:
  static std::u16string Digits(unsigned value, int width) {
    std::u16string text(static_cast<std::size_t>(width), u'0');
    for (int i = width - 1; i >= 0; --i, value /= 10)
      text[i] = static_cast<char16_t>(u'0' + value % 10);
    return text;
  }
};

}  // namespace velmora::testing
