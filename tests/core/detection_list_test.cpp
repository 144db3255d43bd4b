// The detection model: grouping by name, risk and source, the counters, removal after a
// cleaning run, and a reader that never sees a half-built entry.
#include "detection/detection_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora {
namespace {

// The callback returns the vector by value, so the caller gets a copy of the list. Assertions made
// on it do not see what later adds or removals do to the list.
std::vector<Detection> All(const DetectionList& list) {
  return list.Read([](const std::vector<Detection>& all, const DetectionCounters&) { return all; });
}

TEST(DetectionList, GroupsByCaseInsensitiveName) {
  DetectionList list;
  list.AddTraceDetection(u"Foo", u"C:\\a.exe", LocationKind::kFile);
  list.AddTraceDetection(u"Foo", u"C:\\b.exe", LocationKind::kFile);
  list.AddTraceDetection(u"foo", u"HKEY_USERS\\x", LocationKind::kRegistryKey);
  const auto all = All(list);
  ASSERT_EQ(all.size(), 1u);
  // The name is stored folded to lower case: "Foo" was added first, yet "foo" comes back.
  EXPECT_EQ(all[0].name, u"foo");
  ASSERT_EQ(all[0].locations.size(), 3u);
  EXPECT_EQ(all[0].locations[2].kind, LocationKind::kRegistryKey);
  EXPECT_EQ(all[0].risk, RiskLevel::kMedium);
  EXPECT_EQ(all[0].source, DetectionSource::kTraceDatabase);
  const DetectionCounters counters = list.Counters();
  // Objects are locations and detections are entries: three adds under one name give 3 objects but
  // 1 detection. No lookup was made, so the lookup counter stays at zero.
  EXPECT_EQ(counters.objectsDetected, 3u);
  EXPECT_EQ(counters.detectionCount, 1u);
  EXPECT_EQ(counters.traceDetectionCount, 1u);
  EXPECT_EQ(counters.lookupObjectCount, 0u);
}

TEST(DetectionList, LookupRisksAndJoiningATraceDetection) {
  struct Case {
    std::u16string_view name;
    RiskLevel risk;
  };
  // The name alone decides the risk of a new lookup detection. "Heuristic.HiddenModule" has to
  // match as a whole: one more letter at its end, and the risk goes from low to high.
  const Case cases[] = {{u"Riskware.Win32.X", RiskLevel::kMedium},
                        {u"Heuristic.HiddenModule", RiskLevel::kLow},
                        {u"Heuristic.HiddenModuleX", RiskLevel::kHigh},
                        {u"Trojan.Y", RiskLevel::kHigh},
                        {u"riskware", RiskLevel::kHigh}};
  // Each case gets a fresh list, so that entry 0 is the one this case added.
  for (const Case& c : cases) {
    DetectionList list;
    list.AddLookupDetection(c.name, u"C:\\m.dll");
    EXPECT_EQ(All(list)[0].risk, c.risk) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(All(list)[0].source, DetectionSource::kLookupService);
  }

  // The entry keeps the risk and source of its first add. "Trojan.Y" from the lookup alone would
  // be high, as in the table above, but here it joins a trace entry and stays medium. Its file is
  // still counted as a lookup object.
  DetectionList list;
  list.AddTraceDetection(u"Trojan.Y", u"HKEY_USERS\\x", LocationKind::kRegistryKey);
  list.AddLookupDetection(u"TROJAN.Y", u"C:\\m.dll");
  const auto all = All(list);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].risk, RiskLevel::kMedium);
  EXPECT_EQ(all[0].source, DetectionSource::kTraceDatabase);
  EXPECT_EQ(all[0].locations[1].kind, LocationKind::kFile);
  const DetectionCounters counters = list.Counters();
  EXPECT_EQ(counters.objectsDetected, 2u);
  EXPECT_EQ(counters.detectionCount, 1u);
  EXPECT_EQ(counters.traceDetectionCount, 1u);
  EXPECT_EQ(counters.lookupObjectCount, 1u);
}

TEST(DetectionList, OverlongNamesAndLocationsAreCut) {
  DetectionList list;
  list.AddTraceDetection(std::u16string(300, u'N'), std::u16string(300, u'l'), LocationKind::kFile);
  const auto all = All(list);
  EXPECT_EQ(all[0].name, std::u16string(259, u'n'));
  EXPECT_EQ(all[0].locations[0].text.size(), 259u);
}

TEST(DetectionList, RemoveCleanedLocationsTakesThemInListOrder) {
  // Locations are grouped under their entry, so the list order is a: 1, 3; b: 2; c: 4, and not the
  // order of the adds.
  DetectionList list;
  list.AddTraceDetection(u"a", u"1", LocationKind::kFile);
  list.AddTraceDetection(u"b", u"2", LocationKind::kFile);
  list.AddTraceDetection(u"a", u"3", LocationKind::kFile);
  list.AddTraceDetection(u"c", u"4", LocationKind::kFile);
  // The ids are taken before the removal, because emptied entries leave the list and could not be
  // looked up afterwards.
  const auto ids = All(list);
  // The first three locations in list order: a's two, then b's one.
  EXPECT_EQ(list.RemoveCleanedLocations(3), (std::vector<std::uint32_t>{ids[0].id, ids[1].id}));
  const auto left = All(list);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, u"c");
  // Removal does not lower the counter: it still gives all four locations that were added.
  EXPECT_EQ(list.Counters().objectsDetected, 4u);
  // A count larger than what is left is allowed: 5 is asked for, one location remains, and only
  // c's id comes back.
  EXPECT_EQ(list.RemoveCleanedLocations(5), std::vector<std::uint32_t>{ids[2].id});
  EXPECT_TRUE(All(list).empty());
}

// A painter reading while the scan thread adds: every Detection it sees is whole.
TEST(DetectionList, ReadersSeeOnlyWholeEntries) {
  DetectionList list;
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::thread writer([&] {
    // Only once the reader is under way, so the two really overlap.
    while (!reading) std::this_thread::yield();
    // The 3000 adds cycle through 50 names, so the list both gains new entries and grows existing
    // ones while it is read.
    for (int i = 0; i < 3000; ++i) {
      list.AddTraceDetection(u"name" + std::u16string(1, static_cast<char16_t>(u'a' + i % 50)),
                             u"C:\\location", LocationKind::kFile);
    }
    done = true;
  });
  std::size_t reads = 0;
  do {
    list.Read([&](const std::vector<Detection>& all, const DetectionCounters& counters) {
      std::uint32_t locations = 0;
      for (const Detection& d : all) {
        ASSERT_FALSE(d.locations.empty());
        ASSERT_EQ(d.locations.back().text, u"C:\\location");
        locations += static_cast<std::uint32_t>(d.locations.size());
      }
      // The entries and counters handed to one callback must belong to the same moment. An add
      // that showed in one but not yet in the other would break this sum.
      ASSERT_EQ(locations, counters.objectsDetected);
      ASSERT_EQ(all.size(), counters.detectionCount);
    });
    ++reads;
    // A failed ASSERT leaves only the lambda, so this line is still reached. The writer is
    // released and the join below cannot wait forever.
    reading = true;
  } while (!done);
  writer.join();
  EXPECT_EQ(list.Counters().objectsDetected, 3000u);
  EXPECT_GT(reads, 0u);
}

}  // namespace
}  // namespace velmora
