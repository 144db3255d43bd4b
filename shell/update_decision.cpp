// The update decision and the download link.
#include "shell/update_decision.h"

#include "base/date_time_text.h"

namespace velmora {

namespace {

// Seconds from 1 January 1601, the start of file time; 0 for a time that does not convert.
std::uint64_t FileTimeSeconds(const CalendarTime& time) {
  if (!IsValidCalendarTime(time)) return 0;
  // Days since 1 March of year 0 of the proleptic Gregorian calendar (era arithmetic).
  auto days = [](std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = year / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
  };
  const std::int64_t sinceStart = days(time.year, time.month, time.day) - days(1601, 1, 1);
  return static_cast<std::uint64_t>(sinceStart) * 86400 + time.hour * 3600u + time.minute * 60u +
         time.second;
}

}  // namespace

bool IsUpdateOffered(const ServiceVersionStamp& service, const LastUpdateStamp& lastUpdate) {
  const CalendarTime serviceTime{static_cast<std::uint16_t>(2000 + service.year),
                                 service.month,
                                 service.day,
                                 service.hour,
                                 service.minute,
                                 service.second};
  return FileTimeSeconds(serviceTime) > FileTimeSeconds(lastUpdate.ToCalendarTime());
}

}  // namespace velmora
