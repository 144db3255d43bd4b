/*
 * Checks the path from a detection list through cleaning and back. CleaningTargets flattens the
 * list into one target for each location, CleanLocations works through them against a fake
 * platform and returns outcomes in the same order, and ApplyCleaning takes the results back to the
 * list by detection id and location index. A quarantine, when one is passed, must have saved a
 * location before it is deleted. The fake platform's call list makes that order visible.
 */
#include "clean/cleaning_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_removal_platform.h"

namespace velmora {
namespace {

// Flattens the locations in list order; Read hands the detections to the callback, so the texts
// are copied out.
std::vector<std::u16string> Texts(const DetectionList& list) {
  return list.Read([](const std::vector<Detection>& all, const DetectionCounters&) {
    std::vector<std::u16string> texts;
    for (const Detection& d : all) {
      for (const DetectionLocation& l : d.locations) texts.push_back(l.text);
    }
    return texts;
  });
}

TEST(CleaningRun, OnlyWhatWentLeavesTheList) {
  // Three detections of two, one and three locations.
  DetectionList list;
  list.AddTraceDetection(u"a", u"c:\\a1.dll", LocationKind::kFile);
  list.AddTraceDetection(u"a", u"c:\\a2.dll", LocationKind::kFile);
  list.AddTraceDetection(u"b", u"c:\\b1.dll", LocationKind::kFile);
  list.AddLookupDetection(u"c", u"c:\\windows\\system32\\kernel32.dll");
  list.AddTraceDetection(u"c", u"c:\\c2.dll", LocationKind::kFile);
  list.AddTraceDetection(u"c", u"HKEY_CURRENT_USER\\Software\\C", LocationKind::kRegistryKey);

  testing::FakeRemovalPlatform platform;
  platform.files = {u"c:\\a1.dll", u"c:\\a2.dll", u"c:\\b1.dll", u"c:\\c2.dll",
                    u"c:\\windows\\system32\\kernel32.dll"};
  // A file in use cannot be deleted now, but with scheduling working it goes at the next start and
  // counts as gone.
  platform.inUse = {u"c:\\a2.dll"};
  platform.restartSchedulingWorks = true;
  platform.protectedFiles = {u"c:\\windows\\system32\\kernel32.dll"};
  // The key is not there in either view, so it cannot be removed: it stays listed.

  const auto targets = CleaningTargets(list);
  ASSERT_EQ(targets.size(), 6u);
  const CleaningSummary summary = CleanLocations(targets, platform, nullptr, true);
  EXPECT_EQ(summary.removed, 3u);
  EXPECT_EQ(summary.scheduled, 1u);
  EXPECT_EQ(summary.left, 1u);
  EXPECT_EQ(summary.protectedCount, 1u);
  // Gone() adds the scheduled location to the removed ones: 3 + 1.
  EXPECT_EQ(summary.Gone(), 4u);
  // One outcome for each target, in target order: a1, a2, b1, kernel32, c2, then the key.
  EXPECT_EQ(summary.outcomes,
            (std::vector<RemovalOutcome>{RemovalOutcome::kRemoved, RemovalOutcome::kScheduled,
                                         RemovalOutcome::kRemoved, RemovalOutcome::kProtected,
                                         RemovalOutcome::kRemoved, RemovalOutcome::kLeft}));

  // A detection leaves only when its last location is gone. Both of a's went, one of them
  // scheduled, and so did b's single one; c loses c2.dll but keeps two locations, so its id is not
  // returned.
  const auto removedIds = list.ApplyCleaning(summary.results);
  EXPECT_EQ(removedIds,
            (std::vector<std::uint32_t>{targets[0].detectionId, targets[2].detectionId}));
  EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"c:\\windows\\system32\\kernel32.dll",
                                                      u"HKEY_CURRENT_USER\\Software\\C"}));
  list.Read([](const std::vector<Detection>& all, const DetectionCounters& counters) {
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].locations[0].cleaned, CleanedState::kProtected);
    EXPECT_EQ(all[0].locations[1].cleaned, CleanedState::kLeft);
    // The counters describe the scan, not the cleaning.
    EXPECT_EQ(counters.objectsDetected, 6u);
  });

  // A second run tries what is left again.
  platform.AddKey(RegistryView::k32, u"Software\\C");
  const CleaningSummary again = CleanLocations(CleaningTargets(list), platform, nullptr, true);
  EXPECT_EQ(again.removed, 1u);
  EXPECT_EQ(again.protectedCount, 1u);
  list.ApplyCleaning(again.results);
  EXPECT_EQ(Texts(list), std::vector<std::u16string>{u"c:\\windows\\system32\\kernel32.dll"});
}

// Saves in the platform's call list, so that their order against the deletions shows.
class BatchRecordingQuarantine final : public Quarantine {
 public:
  explicit BatchRecordingQuarantine(testing::FakeRemovalPlatform& platform) : platform_(platform) {}
  std::vector<std::size_t> batches;

  QuarantineResult Save(const QuarantineTarget& target) override {
    platform_.calls.push_back(u"save " + target.location);
    // The item name is the location behind the five characters of "item ", which the test below
    // strips to get the path back.
    return {QuarantineResult::Status::kSaved, u"item " + target.location, {}};
  }
  std::vector<QuarantineResult> SaveAll(const std::vector<QuarantineTarget>& targets) override {
    batches.push_back(targets.size());
    // The base class's SaveAll still does the saving, through Save above, so each location also
    // appears in the call list.
    return Quarantine::SaveAll(targets);
  }

 private:
  testing::FakeRemovalPlatform& platform_;
};

TEST(CleaningRun, EachLocationIsSavedBeforeItGoesInBatches) {
  DetectionList list;
  testing::FakeRemovalPlatform platform;
  // Letter and digit together make 130 distinct paths: i = 0 gives fA0.dll, i = 27 gives fB1.dll
  // and i = 129 gives fZ4.dll. A repeated path would upset the counts below.
  for (int i = 0; i < 130; ++i) {
    const std::u16string path = u"c:\\f" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                std::u16string(1, char16_t(u'0' + i / 26)) + u".dll";
    list.AddTraceDetection(u"a", path, LocationKind::kFile);
    platform.files.insert(path);
  }
  // Added last, so that its outcome and quarantine item are the last entries of the summary.
  list.AddTraceDetection(u"a", u"c:\\windows\\x.dll", LocationKind::kFile);
  platform.files.insert(u"c:\\windows\\x.dll");
  platform.protectedFiles.insert(u"c:\\windows\\x.dll");
  BatchRecordingQuarantine quarantine(platform);
  const CleaningSummary summary =
      CleanLocations(CleaningTargets(list), platform, &quarantine, true);
  EXPECT_EQ(summary.removed, 130u);
  EXPECT_EQ(summary.protectedCount, 1u);
  // Three batches of at most 64; the protected file is neither saved nor checked twice.
  EXPECT_EQ(quarantine.batches, (std::vector<std::size_t>{64, 64, 2}));
  // One protection check for each of the 130 files and the protected one. rfind with position 0
  // matches only at the start of a call's text.
  EXPECT_EQ(
      std::count_if(platform.calls.begin(), platform.calls.end(),
                    [](const std::u16string& call) { return call.rfind(u"protected?", 0) == 0; }),
      131);
  // The protected file is all that remains on the fake disk.
  EXPECT_EQ(platform.files, platform.protectedFiles);
  for (std::size_t i = 0; i < summary.quarantineItems.size(); ++i) {
    // The protected file has no quarantine item, so there is no path to cut out of it.
    if (summary.outcomes[i] != RemovalOutcome::kRemoved) continue;
    const std::u16string path = summary.quarantineItems[i].substr(5);
    const auto save = std::find(platform.calls.begin(), platform.calls.end(), u"save " + path);
    const auto removal = std::find(platform.calls.begin(), platform.calls.end(), u"delete " + path);
    ASSERT_NE(save, platform.calls.end());
    // Both iterators point into the same call list, so the smaller one is the earlier call.
    EXPECT_LT(save, removal);
  }
  EXPECT_TRUE(summary.quarantineItems.back().empty());
}

TEST(CleaningRun, ResultsForUnknownDetectionsOrIndexesChangeNothing) {
  DetectionList list;
  list.AddTraceDetection(u"a", u"c:\\a.dll", LocationKind::kFile);
  const std::uint32_t id = CleaningTargets(list)[0].detectionId;
  // The first result names an id that the list does not hold, the second an index past the
  // detection's single location. Both are ignored, although they say the location is gone.
  EXPECT_TRUE(
      list.ApplyCleaning({{id + 1, 0, CleanedState::kGone}, {id, 5, CleanedState::kGone}}).empty());
  EXPECT_EQ(Texts(list), std::vector<std::u16string>{u"c:\\a.dll"});
}

}  // namespace
}  // namespace velmora
