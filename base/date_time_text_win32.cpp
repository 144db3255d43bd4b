// GetDateFormatW and GetTimeFormatW into 260-unit buffers, for the locale of a language with
// its default sort order. Day of week and milliseconds are 0.
#include "base/date_time_text_win32.h"

#include <windows.h>

#include "base/wide_text_win32.h"

namespace velmora {

namespace {

constexpr int kBufferUnits = 260;

SYSTEMTIME ToSystemTime(const CalendarTime& time) {
  SYSTEMTIME st = {};
  st.wYear = time.year;
  st.wMonth = time.month;
  st.wDay = time.day;
  st.wHour = time.hour;
  st.wMinute = time.minute;
  st.wSecond = time.second;
  return st;
}

// The text the call wrote (its result counts the terminator), or empty when it failed.
std::u16string Written(const wchar_t* buffer, int result) {
  return result > 0 ? ToUtf16(std::wstring_view(buffer, static_cast<std::size_t>(result - 1)))
                    : std::u16string();
}

std::u16string FormatTime(std::uint16_t language, DWORD flags, const CalendarTime& time) {
  const SYSTEMTIME st = ToSystemTime(time);
  wchar_t buffer[kBufferUnits];
  const int result =
      GetTimeFormatW(MAKELCID(language, SORT_DEFAULT), flags, &st, nullptr, buffer, kBufferUnits);
  return Written(buffer, result);
}

}  // namespace

std::u16string LocaleDateTimeFormatter::ShortDate(const CalendarTime& time) const {
  const SYSTEMTIME st = ToSystemTime(time);
  wchar_t buffer[kBufferUnits];
  const int result = GetDateFormatW(MAKELCID(language_, SORT_DEFAULT), DATE_SHORTDATE, &st, nullptr,
                                    buffer, kBufferUnits);
  return Written(buffer, result);
}

std::u16string LocaleDateTimeFormatter::Time24(const CalendarTime& time) const {
  std::u16string text = FormatTime(language_, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, time);
  // A picture such as "tt h:mm:ss" leaves the blank that stood beside its marker.
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  text.erase(0, first);
  text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

}  // namespace velmora
