/*
 * Fills one report by hand, turns it into JSON text with BuildScanReportJson and parses that text
 * again, so the checks look at members and values rather than spacing or key order. Sample()
 * supplies the report for the content checks and for the file written on request, while the text
 * test starts from an empty report. The checks pick detections and locations by position, so an
 * entry moved in Sample() changes what they read.
 */
#include "log/scan_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace velmora {
namespace {

// A report with every kind of location and outcome.
ScanReport Sample() {
  ScanReport report;
  report.version = u"1.0.0.0";
  report.traceDataDate = {2012, 2, 27, 0, 10, 57};
  report.osMajor = 6;
  report.osMinor = 1;
  report.wow64 = true;
  report.scanStartTime = {2026, 12, 30, 9, 5, 7};
  report.scanEndTime = {2026, 12, 30, 9, 6, 9};
  report.filesScanned = 17;
  report.tracesScanned = 60000;
  report.processCount = 8;
  // The leading 4 fits the locations below: four in the first detection and one in the second make
  // five, and the excluded one is not counted. ReadsBackWhatWasPutIn expects the same 4 as
  // found.objects and 1 as found.excludedObjects.
  report.counters = {4, 2, 1, 1, 1};
  report.lookup = LookupOutcome::kAnswered;
  report.cleaned = true;
  // File locations carry no registry view. The fourth location alone names an exclusion rule, and
  // it has no cleaning outcome because the cleaning never touched it.
  report.detections = {
      {u"adware.toolbar",
       RiskLevel::kMedium,
       DetectionSource::kTraceDatabase,
       {{u"c:\\program files\\bar\\bar.dll", LocationKind::kFile, std::nullopt,
         RemovalOutcome::kScheduled, u"20270102-031500-1a2b3c4d-1", u""},
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bar", LocationKind::kRegistryKey, RegistryView::k64,
         RemovalOutcome::kRemoved, u"20270102-031500-1a2b3c4d-2", u""},
        {u"HKEY_CURRENT_USER\\Software\\Run\\Bar", LocationKind::kRegistryValue, RegistryView::k32,
         RemovalOutcome::kLeft, u"", u"the quarantine's drive is full"},
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bar\\Ours", LocationKind::kRegistryKey, RegistryView::k32,
         std::nullopt, u"", u"", u"key:HKEY_LOCAL_MACHINE\\SOFTWARE\\Bar\\Ours view:32"}}},
      {u"trojan.caf\u00e9",
       RiskLevel::kHigh,
       DetectionSource::kLookupService,
       {{u"c:\\windows\\system32\\kernel32.dll", LocationKind::kFile, std::nullopt,
         RemovalOutcome::kProtected, u"", u""}}},
  };
  // The item ids above are this run's id with "-1" and "-2" added; change them together.
  report.quarantineRun = u"20270102-031500-1a2b3c4d";
  report.modules = {{u"c:\\windows\\system32\\kernel32.dll", u"0123456789abcdef0123456789abcdef",
                     u"0123456789ABCDEF0123456789ABCDEF01234567"}};
  return report;
}

TEST(ScanReport, ReadsBackWhatWasPutIn) {
  const auto json = nlohmann::json::parse(BuildScanReportJson(Sample()));
  EXPECT_EQ(json["product"]["version"], "1.0.0.0");
  EXPECT_EQ(json["traceData"]["date"], "2012-02-27T00:10:57");
  // The two numbers of the system version, 6 and 1, are joined into one text.
  EXPECT_EQ(json["machine"]["windows"], "6.1");
  // Single digits are padded: hour 9, minute 5 and second 7 become 09:05:07.
  EXPECT_EQ(json["scan"]["start"], "2026-12-30T09:05:07");
  EXPECT_EQ(json["found"]["objects"], 4);
  EXPECT_EQ(json["lookup"], "answered");
  const auto& bar = json["detections"][0];
  EXPECT_EQ(bar["risk"], "medium");
  EXPECT_EQ(bar["source"], "trace database");
  // The member is missing for a file, not null. Ask with contains(), because operator[] on a const
  // json requires the key to exist.
  EXPECT_FALSE(bar["locations"][0].contains("view"));
  EXPECT_EQ(bar["locations"][0]["cleaning"], "scheduled");
  EXPECT_EQ(bar["locations"][1]["view"], 64);
  EXPECT_EQ(bar["locations"][2]["kind"], "registry value");
  // The saved copies' ids, and why a location was left.
  EXPECT_EQ(bar["locations"][0]["quarantineItem"], "20270102-031500-1a2b3c4d-1");
  EXPECT_EQ(bar["locations"][1]["quarantineItem"], "20270102-031500-1a2b3c4d-2");
  EXPECT_FALSE(bar["locations"][2].contains("quarantineItem"));
  EXPECT_EQ(bar["locations"][2]["reason"], "the quarantine's drive is full");
  EXPECT_FALSE(bar["locations"][0].contains("reason"));
  EXPECT_EQ(json["quarantineRun"], "20270102-031500-1a2b3c4d");
  // U+00E9 takes two bytes in UTF-8, C3 A9, so this also shows that names are converted and not
  // cut to their low bytes.
  EXPECT_EQ(json["detections"][1]["name"], "trojan.caf\xC3\xA9");
  // An excluded location names its rule, and the cleaning left it alone.
  EXPECT_FALSE(bar["locations"][0].contains("excluded"));
  EXPECT_EQ(bar["locations"][3]["excluded"], "key:HKEY_LOCAL_MACHINE\\SOFTWARE\\Bar\\Ours view:32");
  // Sample() leaves this outcome unset; the word comes from the exclusion rule. Without a rule an
  // unset outcome is written as null, as the next test shows.
  EXPECT_EQ(bar["locations"][3]["cleaning"], "excluded");
  EXPECT_EQ(json["found"]["excludedObjects"], 1);
  EXPECT_EQ(json["modules"][0]["sha1"], "0123456789ABCDEF0123456789ABCDEF01234567");
}

TEST(ScanReport, InvalidTimesAndNoCleaningAreNull) {
  ScanReport report = Sample();
  // A time with month 0 and day 0 is no date, so null is written instead of a string of zeros.
  report.scanEndTime = {};
  report.detections[0].locations[0].cleaning.reset();
  // A registry location whose view is unknown still has the member, as null, unlike a file, which
  // has none.
  report.detections[0].locations[1].view.reset();
  const auto json = nlohmann::json::parse(BuildScanReportJson(report));
  EXPECT_TRUE(json["scan"]["end"].is_null());
  EXPECT_TRUE(json["detections"][0]["locations"][0]["cleaning"].is_null());
  EXPECT_TRUE(json["detections"][0]["locations"][1]["view"].is_null());
}

TEST(ScanReport, TextsBecomeWellFormedUtf8) {
  EXPECT_EQ(ToUtf8(u"a\u00e9\u4e2d"), "a\xC3\xA9\xE4\xB8\xAD");
  // In UTF-16 this character is a surrogate pair, which has to be joined into one code point
  // before it gives these four bytes.
  EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  // Lone surrogates, as a hostile file name may hold them.
  EXPECT_EQ(ToUtf8(std::u16string{u'x', char16_t(0xD800), u'y', char16_t(0xDC00)}),
            "x\xEF\xBF\xBDy\xEF\xBF\xBD");
  ScanReport report;
  report.modules = {{std::u16string{u'c', char16_t(0xDFFF)}, u"", u""}};
  // The parser rejects strings that are not valid UTF-8, so a lone surrogate passed through from
  // the module's path would make accept() return false.
  EXPECT_TRUE(nlohmann::json::accept(BuildScanReportJson(report)));
}

// Writes the sample for the schema check (tests/tools/validate_report.py) when asked to.
TEST(ScanReport, WritesSample) {
  const char* path = std::getenv("VELMORA_REPORT_SAMPLE");
  if (path == nullptr) GTEST_SKIP() << "only for the schema check";
  // Binary mode keeps the bytes as built, with no line-end translation on Windows. The temporary
  // stream is closed at the end of the statement.
  std::ofstream(path, std::ios::binary) << BuildScanReportJson(Sample());
}

}  // namespace
}  // namespace velmora
