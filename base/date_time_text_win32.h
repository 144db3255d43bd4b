// Dates and times in the formats of a language, through the locale services.
#pragma once

#include <cstdint>

#include "base/date_time_text.h"

namespace velmora {

class LocaleDateTimeFormatter final : public DateTimeFormatter {
 public:
  // `language`: a Windows language identifier, such as the interface language.
  explicit LocaleDateTimeFormatter(std::uint16_t language) : language_(language) {}
  // GetDateFormatW with DATE_SHORTDATE.
  std::u16string ShortDate(const CalendarTime& time) const override;
  // GetTimeFormatW with TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, the blanks that stood
  // beside the marker taken off.
  std::u16string Time24(const CalendarTime& time) const override;

 private:
  std::uint16_t language_;
};

}  // namespace velmora
