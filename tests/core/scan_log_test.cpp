/*
 * Checks the text of the scan log and the helpers around it: the save dialog's filter, the scan's
 * duration, the proposed file name and the saved bytes. The log tests join the English texts, one
 * fixed set of facts, a list of detections and a fake formatter, then compare the text or search
 * it for lines. The log after a cleaning comes from a real DetectionList, whose cleaning record
 * tells what became of each location. The facts are set by hand and don't follow from the
 * detections, so they can be paired with an empty list.
 */
#include "log/scan_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_date_time_formatter.h"

namespace velmora {
namespace {

// The English texts as the shipped table stores them.
const ScanLogTexts kEnglish = {
    u"Quintaro Velmora - Version %s",
    u"Last update: ",
    u"Scan settings:",
    u"Scan type: Quick Scan",
    u"Objects: Memory, Traces",
    u"Cleaning: Off",
    u"Scan start: ",
    u"Detected: ",
    u"Scanned",
    u"Files: ",
    u"Traces: ",
    u"Cookies: ",
    u"Processes: ",
    u"Found",
    u"Scan end: ",
    u"Scan time: ",
    u" (left in place: a part of Windows or of this scanner)",
    u"Cleaning: On",
    u" (removed)",
    u" (scheduled for removal at the next start of Windows)",
    u" (left in place: it could not be removed)",
    u"Excluded by the administrator, never cleaned:",
    u" (excluded: %s)",
};

// The scan runs from 09:05:07 to 10:06:09, which gives the 01:01:02 expected in the log. The last
// two counts fill the "Found" part: 1 under files, 2 under traces.
ScanLogFacts Facts() {
  ScanLogFacts facts;
  facts.programVersionText = u"1.0.0.0";
  facts.lastUpdateText = u"2/27/2012 0:10:57";
  facts.scanStartTime = {2012, 2, 27, 9, 5, 7};
  facts.scanEndTime = {2012, 2, 27, 10, 6, 9};
  facts.filesScanned = 48;
  facts.tracesScanned = 60000;
  facts.processCount = 8;
  facts.lookupObjectCount = 1;
  facts.traceDetectionCount = 2;
  return facts;
}

Detection MakeDetection(std::u16string name, std::vector<std::u16string> locations,
                        DetectionSource source) {
  Detection detection{1, std::move(name), {}, RiskLevel::kMedium, source};
  for (auto& text : locations)
    detection.locations.push_back({std::move(text), LocationKind::kFile});
  return detection;
}

std::u16string Lines(std::initializer_list<std::u16string_view> lines) {
  std::u16string text;
  for (auto line : lines) {
    text += line;
    text += u"\r\n";
  }
  return text;
}

TEST(ScanLog, EveryLineInOrderWithLocationsOfEachDetection) {
  const std::vector<Detection> detections = {
      MakeDetection(u"adware.toolbar", {u"c:\\a.dll", u"HKEY_CURRENT_USER\\Software\\Bar"},
                    DetectionSource::kTraceDatabase),
      MakeDetection(u"trojan.x", {u"c:\\windows\\evil.dll"}, DetectionSource::kLookupService),
  };
  const testing::FakeDateTimeFormatter formatter;
  // "Last update:" is followed by two spaces: the stored text ends in one and the log adds
  // another, which it does not do for "Scan start: " or the counts. "Detected: " starts without a
  // space, so the one before it is added too.
  const std::u16string expected = Lines({
      u"Quintaro Velmora - Version 1.0.0.0",
      u"Last update:  2/27/2012 0:10:57",
      u"",
      u"Scan settings:",
      u"",
      u"Scan type: Quick Scan",
      u"Objects: Memory, Traces",
      u"Cleaning: Off",
      u"Scan start: 2012-02-27 09:05:07",
      u"",
      u"c:\\a.dll Detected: adware.toolbar",
      u"HKEY_CURRENT_USER\\Software\\Bar Detected: adware.toolbar",
      u"c:\\windows\\evil.dll Detected: trojan.x",
      u"",
      u"Scanned",
      u"",
      u"Files: 48",
      u"Traces: 60000",
      u"Cookies: 0",
      u"Processes: 8",
      u"",
      u"Found",
      u"",
      u"Files: 1",
      u"Traces: 2",
      u"Cookies: 0",
      u"Processes: 0",
      u"",
      u"Scan end: 2012-02-27 10:06:09",
      u"Scan time: 01:01:02",
  });
  EXPECT_EQ(BuildScanLog(kEnglish, Facts(), detections, formatter), expected);
}

TEST(ScanLog, NoDetectionsGiveTwoEmptyLinesAfterTheStart) {
  const testing::FakeDateTimeFormatter formatter;
  // The empty lines before and after the detections both stay when there is nothing between them.
  const std::u16string log = BuildScanLog(kEnglish, Facts(), {}, formatter);
  EXPECT_NE(log.find(u"Scan start: 2012-02-27 09:05:07\r\n\r\n\r\nScanned\r\n"),
            std::u16string::npos);
}

TEST(ScanLog, ProtectedLocationsSayWhyTheyStayed) {
  std::vector<Detection> detections = {
      MakeDetection(u"trojan.x", {u"c:\\windows\\system32\\kernel32.dll", u"c:\\bad.dll"},
                    DetectionSource::kLookupService)};
  // No cleaning record is passed here, so just the protected state adds a note. kLeft adds none;
  // the note that a location could not be removed appears when the record is passed.
  detections[0].locations[0].cleaned = CleanedState::kProtected;
  detections[0].locations[1].cleaned = CleanedState::kLeft;
  const testing::FakeDateTimeFormatter formatter;
  const std::u16string log = BuildScanLog(kEnglish, Facts(), detections, formatter);
  EXPECT_NE(
      log.find(u"\r\nc:\\windows\\system32\\kernel32.dll Detected: trojan.x (left in place: "
               u"a part of Windows or of this scanner)\r\nc:\\bad.dll Detected: trojan.x\r\n"),
      std::u16string::npos);
}

// The cleaning's record through the detection list, as the program keeps it.
TEST(ScanLog, AfterACleaningEveryLocationFoundWithWhatBecameOfIt) {
  DetectionList list;
  std::vector<ExclusionRule> rules = {ParseExclusionLine(u"path:c:\\ours", nullptr).rule};
  list.SetExclusions(ExclusionSet(rules));
  list.AddTraceDetection(u"adware.a", u"c:\\a1.dll", LocationKind::kFile);
  list.AddTraceDetection(u"adware.a", u"c:\\ours\\a.dll", LocationKind::kFile);
  list.AddTraceDetection(u"adware.a", u"c:\\a2.dll", LocationKind::kFile);
  list.AddTraceDetection(u"adware.b", u"c:\\b.dll", LocationKind::kFile);
  list.AddLookupDetection(u"trojan.c", u"c:\\windows\\system32\\kernel32.dll");
  list.AddLookupDetection(u"trojan.c", u"c:\\c.dll");
  const testing::FakeDateTimeFormatter formatter;
  // Each call reads the list as it is at that moment, so one lambda serves before and after the
  // cleanings. The record is passed even before the first one, and the log must still say
  // "Cleaning: Off" then.
  auto log = [&] {
    return list.ReadWithCleaning([&](const std::vector<Detection>& all, const DetectionCounters&,
                                     const CleaningRecord& record) {
      return BuildScanLog(kEnglish, Facts(), all, formatter, &record);
    });
  };
  // Gives the text from `from` up to, but not including, `to`. If `from` is missing, substr throws
  // and the test fails; if `to` is missing, the rest of the text comes back and the comparison
  // fails.
  auto between = [](const std::u16string& text, std::u16string_view from, std::u16string_view to) {
    const std::size_t start = text.find(from);
    const std::size_t end = text.find(to, start);
    return text.substr(start, end - start);
  };
  // Before any cleaning: as ever, the excluded one under its own heading.
  EXPECT_EQ(
      between(log(), u"Cleaning:", u"Scanned"),
      Lines({u"Cleaning: Off", u"Scan start: 2012-02-27 09:05:07", u"",
             u"c:\\a1.dll Detected: adware.a", u"c:\\a2.dll Detected: adware.a",
             u"c:\\b.dll Detected: adware.b",
             u"c:\\windows\\system32\\kernel32.dll Detected: trojan.c",
             u"c:\\c.dll Detected: trojan.c", u"", u"Excluded by the administrator, never cleaned:",
             u"c:\\ours\\a.dll Detected: adware.a (excluded: path:c:\\ours)", u""}));

  // a1 removed, a2 scheduled, b left, kernel32 protected, c removed.
  list.ApplyCleaning({{1, 0, CleanedState::kGone, RemovalOutcome::kRemoved},
                      {1, 2, CleanedState::kGone, RemovalOutcome::kScheduled},
                      {2, 0, CleanedState::kLeft, RemovalOutcome::kLeft},
                      {3, 0, CleanedState::kProtected, RemovalOutcome::kProtected},
                      {3, 1, CleanedState::kGone, RemovalOutcome::kRemoved}});
  // The entries above name a detection by number and a location by its index. The excluded
  // c:\ours\a.dll keeps index 1 in adware.a, so a2 is {1, 2}. Removed and scheduled are both
  // kGone; the outcome picks between their notes.
  EXPECT_EQ(
      between(log(), u"Cleaning:", u"Scanned"),
      Lines({u"Cleaning: On", u"Scan start: 2012-02-27 09:05:07", u"",
             u"c:\\a1.dll Detected: adware.a (removed)",
             u"c:\\a2.dll Detected: adware.a (scheduled for removal at the next start of Windows)",
             u"c:\\b.dll Detected: adware.b (left in place: it could not be removed)",
             u"c:\\windows\\system32\\kernel32.dll Detected: trojan.c (left in place: a part of "
             u"Windows or of this scanner)",
             u"c:\\c.dll Detected: trojan.c (removed)", u"",
             u"Excluded by the administrator, never cleaned:",
             u"c:\\ours\\a.dll Detected: adware.a (excluded: path:c:\\ours)", u""}));

  // A second run that removes b: adware.b leaves the list, its line stays in the log.
  list.ApplyCleaning({{2, 0, CleanedState::kGone, RemovalOutcome::kRemoved}});
  // The second run changes b's note from not removed to removed, while a2 keeps the note of the
  // first run: the record adds up over the runs.
  EXPECT_NE(log().find(u"\r\nc:\\a2.dll Detected: adware.a (scheduled for removal at the next "
                       u"start of Windows)\r\nc:\\b.dll Detected: adware.b (removed)\r\n"),
            std::u16string::npos);
}

TEST(ScanLog, LongTextsAreNotCut) {
  // 3 + 256 = 259 units, as long as the name; with the 11 units of " Detected: " the line has 529
  // before its CR LF.
  const std::u16string location = u"c:\\" + std::u16string(256, u'x');
  const std::u16string name(259, u'n');
  const std::vector<Detection> detections = {
      MakeDetection(name, {location}, DetectionSource::kTraceDatabase)};
  const testing::FakeDateTimeFormatter formatter;
  const std::u16string log = BuildScanLog(kEnglish, Facts(), detections, formatter);
  EXPECT_NE(log.find(location + u" Detected: " + name + u"\r\n"), std::u16string::npos);
}

TEST(ScanLog, UnformattableTimesLeaveTheirLinesWithTheTextAlone) {
  testing::FakeDateTimeFormatter formatter;
  // The facts hold valid times; the formatter alone fails. The labels keep their trailing space,
  // and the duration's line is left bare in the same way.
  formatter.timeFails = true;
  const std::u16string log = BuildScanLog(kEnglish, Facts(), {}, formatter);
  EXPECT_NE(log.find(u"\r\nScan start: \r\n"), std::u16string::npos);
  EXPECT_NE(log.find(u"\r\nScan end: \r\nScan time: \r\n"), std::u16string::npos);
}

TEST(LogSaveFilter, ShownTextsFromTheTableWithFixedPatterns) {
  using namespace std::string_view_literals;
  // The `sv` literals keep the zero units inside the text; a plain literal would be compared up to
  // its first zero. Shown text and pattern alternate, each ended by one zero, and one more zero
  // ends the list.
  EXPECT_EQ(LogSaveFilter(u"Protokolldatei (*.log)", u"Alle Dateien (*.*)"),
            u"Protokolldatei (*.log)\0*.log\0Alle Dateien (*.*)\0*.*\0\0"sv);
  // A text that is missing, or that would end the list early, shows its pattern.
  EXPECT_EQ(LogSaveFilter(u"", u"a\0b"sv), u"*.log\0*.log\0*.*\0*.*\0\0"sv);
}

TEST(ScanDuration, RemainderBelowADayAndNeverNegative) {
  struct Case {
    CalendarTime start, end;
    std::uint16_t hour, minute, second;
  };
  // From 28 February 12:00 to 1 March 13:00 is 49 hours: two whole days drop out and 1:00:00 is
  // left.
  const Case cases[] = {
      {{2012, 2, 27, 9, 5, 7}, {2012, 2, 27, 9, 5, 7}, 0, 0, 0},
      {{2012, 2, 27, 23, 59, 59}, {2012, 2, 28, 0, 0, 1}, 0, 0, 2},  // across midnight
      {{2012, 2, 28, 12, 0, 0}, {2012, 3, 1, 13, 0, 0}, 1, 0, 0},    // 2012 is a leap year
      {{2011, 12, 31, 23, 0, 0}, {2012, 1, 1, 1, 30, 0}, 2, 30, 0},  // across a year
      {{2012, 2, 27, 10, 0, 0}, {2012, 2, 27, 9, 0, 0}, 0, 0, 0},    // the clock went back
  };
  for (const Case& c : cases) {
    const auto duration = ScanDuration(c.start, c.end);
    ASSERT_TRUE(duration.has_value());
    EXPECT_EQ(duration->hour, c.hour);
    EXPECT_EQ(duration->minute, c.minute);
    EXPECT_EQ(duration->second, c.second);
    EXPECT_TRUE(IsValidCalendarTime(*duration));
  }
  // An unset start gives no duration, unlike a clock that went back, which gives zero.
  EXPECT_FALSE(ScanDuration({}, {2012, 2, 27, 9, 0, 0}).has_value());
}

TEST(ScanLog, ProposedNameUsesTheFixedPictures) {
  // Two digits for each part, padded with zeros, so the year 2009 becomes 09. An unset time gives
  // an empty name.
  EXPECT_EQ(ProposedLogFileName({2012, 2, 27, 9, 5, 7}), u"scan_120227-090507.log");
  EXPECT_EQ(ProposedLogFileName({2009, 12, 1, 23, 59, 0}), u"scan_091201-235900.log");
  EXPECT_EQ(ProposedLogFileName({}), u"");
}

TEST(ScanLog, BytesAreLittleEndianWithoutMark) {
  EXPECT_EQ(
      ScanLogBytes(u"A\u00e9\u4e2d\r\n"),
      (std::vector<std::uint8_t>{0x41, 0x00, 0xE9, 0x00, 0x2D, 0x4E, 0x0D, 0x00, 0x0A, 0x00}));
}

}  // namespace
}  // namespace velmora
