// Date and time texts in the interface language. The core decides what is formatted; the
// locale's formats are the platform's (GetDateFormatW and GetTimeFormatW on Windows).
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// A local point in time, without day of week or milliseconds.
struct CalendarTime {
  std::uint16_t year = 0;  // full year, such as 2012
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};

// True when the fields name a real date of the Gregorian calendar and a time of day.
bool IsValidCalendarTime(const CalendarTime& time);

class DateTimeFormatter {
 public:
  virtual ~DateTimeFormatter() = default;
  // The locale's short date; empty when it cannot be formatted.
  virtual std::u16string ShortDate(const CalendarTime& time) const = 0;
  // The locale's time format with 24-hour hours and without its morning/afternoon marker,
  // which beside a 24-hour hour would read "0:10:57 AM"; empty when it cannot be formatted.
  virtual std::u16string Time24(const CalendarTime& time) const = 0;
};

// The short date, one space and the 24-hour time, cut to 259 characters. Empty when the time
// is not valid or either part cannot be formatted, so that no half of a date is ever shown.
std::u16string DateAndTimeText(const CalendarTime& time, const DateTimeFormatter& formatter);

}  // namespace velmora
