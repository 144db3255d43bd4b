// The point-in-time text: short date, a space, 24-hour time.
#include "base/date_time_text.h"

#include <cstddef>

namespace velmora {

namespace {

// Texts of the program hold at most 259 characters.
constexpr std::size_t kMaxTextUnits = 259;

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool IsValidCalendarTime(const CalendarTime& time) {
  // SYSTEMTIME, and with it the platform's formatting, starts at 1601.
  if (time.year < 1601 || time.year > 30827) return false;
  if (time.month < 1 || time.month > 12) return false;
  if (time.day < 1 || time.day > DaysInMonth(time.year, time.month)) return false;
  return time.hour < 24 && time.minute < 60 && time.second < 60;
}

std::u16string DateAndTimeText(const CalendarTime& time, const DateTimeFormatter& formatter) {
  if (!IsValidCalendarTime(time)) return {};
  const std::u16string date = formatter.ShortDate(time);
  const std::u16string clock = formatter.Time24(time);
  if (date.empty() || clock.empty()) return {};
  std::u16string text = date + u' ' + clock;
  if (text.size() > kMaxTextUnits) text.resize(kMaxTextUnits);
  return text;
}

}  // namespace velmora
