// Exclusions through the detection list and the cleaning run: what is counted, what the
// cleaning takes, and that it never touches an excluded location in either view.
#include <gtest/gtest.h>

#include "clean/cleaning_run.h"
#include "detection/detection_list.h"
#include "fake_removal_platform.h"

namespace velmora {
namespace {

// Builds a rule set from lines in the format of the exclusion file. No environment lookup is
// passed, so the lines given here spell their paths out in full. EXPECT is used because ASSERT
// needs a function that returns nothing.
ExclusionSet Rules(std::initializer_list<std::u16string_view> lines) {
  std::vector<ExclusionRule> rules;
  for (const std::u16string_view line : lines) {
    const ExclusionLine parsed = ParseExclusionLine(line, nullptr);
    EXPECT_EQ(parsed.kind, ExclusionLine::Kind::kRule);
    rules.push_back(parsed.rule);
  }
  return ExclusionSet(std::move(rules));
}

TEST(ExcludedLocations, AreListedButNotCounted) {
  DetectionList list;
  // The rules are in place before the first add, so each location below is judged against them
  // without a call to ExcludeByDigests.
  list.SetExclusions(Rules({u"name:riskware.contoso*", u"path:C:\\Tools"}));
  list.AddTraceDetection(u"Riskware.Contoso.A", u"C:\\x.exe", LocationKind::kFile);
  list.AddTraceDetection(u"adware.bar", u"C:\\Tools\\bar.dll", LocationKind::kFile);
  DetectionCounters c = list.Counters();
  EXPECT_EQ(c.objectsDetected, 0u);
  EXPECT_EQ(c.excludedObjects, 2u);
  EXPECT_EQ(c.detectionCount, 0u);  // nothing found that is an infection
  EXPECT_EQ(c.traceDetectionCount, 0u);

  // A location that no rule covers makes its Detection count, once.
  list.AddTraceDetection(u"adware.bar", u"C:\\bar.dll", LocationKind::kFile);
  list.AddTraceDetection(u"adware.bar", u"C:\\bar2.dll", LocationKind::kFile);
  list.AddLookupDetection(u"trojan.y", u"c:\\tools\\y.dll");
  list.AddLookupDetection(u"trojan.y", u"c:\\y.dll");
  c = list.Counters();
  // Counted are bar.dll, bar2.dll and c:\y.dll; excluded are x.exe and the two files below
  // C:\Tools. The riskware entry has only an excluded location, so two of the three entries count
  // as detections.
  EXPECT_EQ(c.objectsDetected, 3u);
  EXPECT_EQ(c.excludedObjects, 3u);
  EXPECT_EQ(c.detectionCount, 2u);
  EXPECT_EQ(c.traceDetectionCount, 1u);
  // Only c:\y.dll counts here, although trojan.y came from the lookup twice.
  EXPECT_EQ(c.lookupObjectCount, 1u);
  list.Read([](const std::vector<Detection>& all, const DetectionCounters&) {
    ASSERT_EQ(all.size(), 3u);
    // The location carries the text of the rule that covered it, in its printed form. An empty
    // text means that no rule did, which is what makes a location active.
    EXPECT_EQ(all[0].locations[0].excludedBy, u"name:riskware.contoso*");
    EXPECT_EQ(all[1].locations[0].excludedBy, u"path:C:\\Tools");
    EXPECT_EQ(all[1].locations[1].excludedBy, u"");
    EXPECT_FALSE(HasActiveLocation(all[0]));
    EXPECT_TRUE(HasActiveLocation(all[1]));
  });
}

TEST(ExcludedLocations, ByTheDigestsOfAModuleFileFoundBefore) {
  DetectionList list;
  list.SetExclusions(Rules({u"sha1:0123456789abcdef0123456789abcdef01234567"}));
  list.AddTraceDetection(u"adware.a", u"C:\\Agent\\agent.dll", LocationKind::kFile);
  list.AddTraceDetection(u"adware.b", u"C:\\other.dll", LocationKind::kFile);
  list.AddLookupDetection(u"trojan.z", u"c:\\z.dll", u"",
                          u"0123456789ABCDEF0123456789ABCDEF01234567");
  // The lookup detection brought its SHA-1 along and was excluded at once. The two trace
  // detections came without digests, so the rule could not cover them yet and both count.
  EXPECT_EQ(list.Counters().objectsDetected, 2u);
  EXPECT_EQ(list.Counters().lookupObjectCount, 0u);

  // The module phase knows the agent's digests now.
  list.ExcludeByDigests([](std::u16string_view path, std::u16string& md5, std::u16string& sha1) {
    // False means that the digests of this path are not known. C:\other.dll therefore stays
    // counted.
    if (path != u"C:\\Agent\\agent.dll") return false;
    md5 = u"00000000000000000000000000000000";
    sha1 = u"0123456789ABCDEF0123456789ABCDEF01234567";
    return true;
  });
  const DetectionCounters c = list.Counters();
  // agent.dll moves from the detected to the excluded objects, next to z.dll. That was the only
  // location of adware.a, so adware.b is the one detection left.
  EXPECT_EQ(c.objectsDetected, 1u);
  EXPECT_EQ(c.excludedObjects, 2u);
  EXPECT_EQ(c.detectionCount, 1u);
  EXPECT_EQ(c.traceDetectionCount, 1u);
}

TEST(ExcludedLocations, TheCleaningLeavesThemAndTheirOtherViewAlone) {
  DetectionList list;
  list.SetExclusions(Rules({u"key:HKEY_LOCAL_MACHINE\\Software\\Ours view:32"}));
  // The same key found in both views: the 32-bit copy is excluded, the 64-bit one is not.
  list.AddTraceDetection(u"adware.a", u"HKEY_LOCAL_MACHINE\\Software\\Ours",
                         LocationKind::kRegistryKey, FoundInView::k32);
  list.AddTraceDetection(u"adware.a", u"HKEY_LOCAL_MACHINE\\Software\\Ours",
                         LocationKind::kRegistryKey, FoundInView::k64);
  list.AddTraceDetection(u"adware.a", u"C:\\bad.dll", LocationKind::kFile);

  const std::vector<CleaningTarget> targets = CleaningTargets(list);
  ASSERT_EQ(targets.size(), 2u);
  // The index counts excluded locations too: the 32-bit key is 0, so the first target is 1. If it
  // counted targets only, a result would be matched to the wrong location.
  EXPECT_EQ(targets[0].index, 1u);
  EXPECT_EQ(targets[0].view, FoundInView::k64);

  testing::FakeRemovalPlatform platform;
  // The key exists in both views with the same path. A removal that ignored the view of its target
  // would show up as a missing 32-bit copy.
  platform.AddKey(RegistryView::k32, u"Software\\Ours");
  platform.AddKey(RegistryView::k64, u"Software\\Ours");
  platform.files.insert(u"C:\\bad.dll");
  const CleaningSummary summary = CleanLocations(targets, platform, nullptr, true);
  EXPECT_EQ(summary.removed, 2u);
  EXPECT_TRUE(platform.HasKey(RegistryView::k32, u"Software\\Ours"));
  EXPECT_FALSE(platform.HasKey(RegistryView::k64, u"Software\\Ours"));

  // The excluded location stays listed; the record keeps what went, with the engine's word.
  list.ApplyCleaning(summary.results);
  list.ReadWithCleaning(
      [](const std::vector<Detection>& all, const DetectionCounters&, const CleaningRecord& r) {
        ASSERT_EQ(all.size(), 1u);
        // Of the three locations of the one entry, the two removed ones are gone. The excluded one
        // keeps the entry alive.
        ASSERT_EQ(all[0].locations.size(), 1u);
        EXPECT_NE(all[0].locations[0].excludedBy, u"");
        EXPECT_EQ(r.runs, 1u);
        ASSERT_EQ(r.gone.size(), 2u);
        // A removed location keeps the order number it had in the list, 1 for the 64-bit key.
        EXPECT_EQ(r.gone[0].location.order, 1u);
        EXPECT_EQ(r.gone[1].location.text, u"C:\\bad.dll");
        EXPECT_EQ(r.gone[1].outcome, RemovalOutcome::kRemoved);
      });
}

}  // namespace
}  // namespace velmora
