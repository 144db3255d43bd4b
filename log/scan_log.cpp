// Building the scan log text line by line.
#include "log/scan_log.h"

#include <algorithm>
#include <initializer_list>

#include "base/format_text.h"

namespace velmora {

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";

// Days since 1 January 1970 of a Gregorian date (the civil-from-days inverse).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of the counted year. For 1 January 1970 the year becomes 1969, so era is 4, yearOfEra
  // 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 - 719468 gives 0.
  year -= month <= 2;
  // Integer division rounds toward zero, so a negative year is moved down by 399 first: year -1
  // gives era -1 and yearOfEra 399, which keeps yearOfEra within 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Counts without time zone or leap seconds, so only the difference of two results means anything
// here. ScanDuration checks both times before it calls this.
std::int64_t SecondsOf(const CalendarTime& time) {
  return DaysFromCivil(time.year, time.month, time.day) * 86400 + time.hour * 3600 +
         time.minute * 60 + time.second;
}

// One formatted line: the buffer is as large as the arguments can make it, so nothing is
// cut.
void AppendFormatted(std::u16string& out, std::u16string_view format,
                     std::initializer_list<FormatArg> args) {
  // An upper bound: a number gets 20 units, enough for any 64-bit decimal with its sign. Each
  // argument is counted once, so a format must not use the same one twice.
  std::size_t capacity = format.size() + 1;
  for (const FormatArg& arg : args) capacity += arg.IsText() ? arg.Text().size() : 20;
  // The line is formatted straight into the tail of `out`. The resize may move the buffer, so
  // neither `format` nor an argument may be a view into `out`.
  const std::size_t start = out.size();
  out.resize(start + capacity);
  const std::size_t written = FormatText(out.data() + start, capacity, format, args);
  out.resize(start + written);
  out += kLineEnd;
}

void AppendLine(std::u16string& out, std::u16string_view text) {
  out += text;
  out += kLineEnd;
}

// Keeps the two lowest decimal digits and pads with a zero: 7 gives "07", 123 gives "23".
std::u16string TwoDigits(unsigned value) {
  return {static_cast<char16_t>(u'0' + value / 10 % 10), static_cast<char16_t>(u'0' + value % 10)};
}

}  // namespace

std::optional<CalendarTime> ScanDuration(const CalendarTime& start, const CalendarTime& end) {
  if (!IsValidCalendarTime(start) || !IsValidCalendarTime(end)) return std::nullopt;
  // The dates take part, so a scan across midnight comes out right: 23:59:50 to 00:00:10 on the
  // next day is 20 seconds.
  std::int64_t seconds = SecondsOf(end) - SecondsOf(start);
  // Has to come before the remainder, which keeps the sign of a negative value and would wrap in
  // the unsigned fields below. Whole days are then dropped: 25 hours is 90000 seconds and leaves
  // 3600, shown as one hour.
  if (seconds < 0) seconds = 0;
  seconds %= 86400;
  CalendarTime duration;
  // The time of day is formatted on the first day the platform's calendar knows.
  duration.year = 1601;
  duration.month = 1;
  duration.day = 1;
  // 3725 seconds, for example, become 1 hour, 2 minutes and 5 seconds.
  duration.hour = static_cast<std::uint16_t>(seconds / 3600);
  duration.minute = static_cast<std::uint16_t>(seconds / 60 % 60);
  duration.second = static_cast<std::uint16_t>(seconds % 60);
  return duration;
}

std::u16string BuildScanLog(const ScanLogTexts& texts, const ScanLogFacts& facts,
                            const std::vector<Detection>& detections,
                            const DateTimeFormatter& formatter, const CleaningRecord* cleaning) {
  // A record without a run in it counts as no cleaning at all, so callers may pass one at any
  // time.
  const bool cleaned = cleaning != nullptr && cleaning->runs > 0;
  const std::u16string startText = DateAndTimeText(facts.scanStartTime, formatter);
  const std::u16string endText = DateAndTimeText(facts.scanEndTime, formatter);
  // Stays empty when either time is invalid; the duration line is then written with its label
  // alone.
  std::u16string durationText;
  if (const auto duration = ScanDuration(facts.scanStartTime, facts.scanEndTime)) {
    durationText = formatter.Time24(*duration);
  }

  std::u16string out;
  std::size_t locationCount = 0;
  for (const Detection& detection : detections) locationCount += detection.locations.size();
  // Only an estimate to save reallocations; longer texts still fit, as the string grows.
  out.reserve(2048 + locationCount * 300);

  AppendFormatted(out, texts.title, {facts.programVersionText});
  AppendFormatted(out, u"%s %s", {texts.lastUpdate, facts.lastUpdateText});
  AppendLine(out, u"");
  AppendLine(out, texts.scanSettings);
  AppendLine(out, u"");
  AppendLine(out, texts.scanType);
  AppendLine(out, texts.objects);
  AppendLine(out, cleaned ? texts.cleaningOn : texts.cleaning);
  AppendFormatted(out, u"%s%s", {texts.scanStart, std::u16string_view(startText)});
  AppendLine(out, u"");
  // The locations in the order they were found: those still listed and, after a cleaning,
  // those it removed, each Detection's together.
  struct Line {
    std::uint32_t detectionId;
    std::uint32_t order;
    std::u16string_view name;
    // Points into `detections` or `cleaning->gone`, as `name` does, so neither may change while
    // the lines are in use.
    const DetectionLocation* location;
    // Set only for a location that a cleaning took off the list; empty for one still listed.
    std::optional<RemovalOutcome> gone;
  };
  std::vector<Line> lines;
  std::vector<Line> excluded;
  for (const Detection& detection : detections) {
    if (detection.source != DetectionSource::kTraceDatabase &&
        detection.source != DetectionSource::kLookupService) {
      continue;
    }
    for (const DetectionLocation& location : detection.locations) {
      Line line{detection.id, location.order, detection.name, &location, std::nullopt};
      (location.excludedBy.empty() ? lines : excluded).push_back(line);
    }
  }
  if (cleaned) {
    for (const GoneLocation& gone : cleaning->gone) {
      lines.push_back(
          {gone.detectionId, gone.location.order, gone.name, &gone.location, gone.outcome});
    }
    // The removed locations were appended at the end, so sorting by detection and then by order
    // puts each back where it was found: orders 1 and 3 still listed and 2 removed come out as 1,
    // 2, 3. On equal keys the listed one stays first.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
      return a.detectionId != b.detectionId ? a.detectionId < b.detectionId : a.order < b.order;
    });
  }
  for (const Line& line : lines) {
    // The first case that fits decides: what became of a removed location, then protection, then
    // "left" for the rest after a cleaning. Without a cleaning an unprotected location gets no
    // note.
    std::u16string_view note;
    if (line.gone) {
      note = *line.gone == RemovalOutcome::kScheduled ? texts.scheduledNote : texts.removedNote;
    } else if (line.location->cleaned == CleanedState::kProtected) {
      note = texts.protectedNote;
    } else if (cleaned) {
      note = texts.leftNote;
    }
    AppendFormatted(out, u"%s %s%s%s",
                    {std::u16string_view(line.location->text), texts.detected, line.name, note});
  }
  if (!excluded.empty()) {
    AppendLine(out, u"");
    AppendLine(out, texts.excludedHeading);
    for (const Line& line : excluded) {
      // The rule's text goes into the note first, because the line's own format takes the note as
      // one finished argument. The buffer has room for the whole format, the whole rule and one
      // more unit.
      std::u16string note(texts.excludedNote.size() + line.location->excludedBy.size() + 1, u'\0');
      note.resize(FormatText(note.data(), note.size(), texts.excludedNote,
                             {std::u16string_view(line.location->excludedBy)}));
      AppendFormatted(out, u"%s %s%s%s",
                      {std::u16string_view(line.location->text), texts.detected, line.name,
                       std::u16string_view(note)});
    }
  }
  AppendLine(out, u"");
  AppendLine(out, texts.scanned);
  AppendLine(out, u"");
  // These numbers come from `facts`, not from the lines above, so leaving a location out of the
  // list does not change them. The cookie lines, and the processes under the found heading, are
  // fixed at 0.
  AppendFormatted(out, u"%s%d", {texts.files, facts.filesScanned});
  AppendFormatted(out, u"%s%d", {texts.traces, facts.tracesScanned});
  AppendFormatted(out, u"%s%d", {texts.cookies, 0});
  AppendFormatted(out, u"%s%d", {texts.processes, facts.processCount});
  AppendLine(out, u"");
  AppendLine(out, texts.found);
  AppendLine(out, u"");
  AppendFormatted(out, u"%s%d", {texts.files, facts.lookupObjectCount});
  AppendFormatted(out, u"%s%d", {texts.traces, facts.traceDetectionCount});
  AppendFormatted(out, u"%s%d", {texts.cookies, 0});
  AppendFormatted(out, u"%s%d", {texts.processes, 0});
  AppendLine(out, u"");
  AppendFormatted(out, u"%s%s", {texts.scanEnd, std::u16string_view(endText)});
  AppendFormatted(out, u"%s%s", {texts.scanTime, std::u16string_view(durationText)});
  return out;
}

// For 27 February 2012, 09:05:07 this gives "scan_120227-090507.log". The fixed widths make names
// sort by time within a century.
std::u16string ProposedLogFileName(const CalendarTime& t) {
  if (!IsValidCalendarTime(t)) return {};
  return u"scan_" + TwoDigits(t.year % 100) + TwoDigits(t.month) + TwoDigits(t.day) + u"-" +
         TwoDigits(t.hour) + TwoDigits(t.minute) + TwoDigits(t.second) + u".log";
}

std::u16string LogSaveFilter(std::u16string_view logFiles, std::u16string_view allFiles) {
  std::u16string filter;
  auto append = [&filter](std::u16string_view shown, std::u16string_view pattern) {
    // An empty shown text would put two NULs together, which ends the list just as the closing
    // pair does. For an empty `logFiles` the first pair becomes "*.log", NUL, "*.log", NUL.
    const bool usable = !shown.empty() && shown.find(u'\0') == std::u16string_view::npos;
    filter += usable ? shown : pattern;
    filter += u'\0';
    filter += pattern;
    filter += u'\0';
  };
  append(logFiles, u"*.log");
  append(allFiles, u"*.*");
  // The result holds NULs inside, so it must be passed on by its size, not as a NUL-terminated
  // string.
  filter += u'\0';
  return filter;
}

std::vector<std::uint8_t> ScanLogBytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  // Shifts and masks put the low byte first whatever the machine's byte order: U+20AC becomes AC
  // 20. Surrogates pass through unit by unit, unchecked.
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

}  // namespace velmora
