/*
 * Runs the removal code against a fake platform that holds files and registry keys in memory and
 * logs calls as short texts, so the tests can compare the order of steps as well as the end state.
 * A location arrives as text plus a kind. Registry texts are first split into root, subkey path
 * and value name; files go through a protection check, an attribute change and a deletion.
 * Widening an access list follows a refusal and does not precede the first try. The 32-bit
 * registry view is tried before the 64-bit one unless the request names the view, and a
 * quarantine, when one is passed, must save its copy before anything changes.
 */
#include "clean/removal_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_removal_platform.h"

namespace velmora {
namespace {

using testing::FakeRemovalPlatform;
using Calls = std::vector<std::u16string>;

// Kinds are passed to RemoveLocation as plain integers, not as the enum, which lets the last test
// here feed it numbers outside the enum's named kinds.
constexpr auto kFile = static_cast<std::uint32_t>(LocationKind::kFile);
constexpr auto kValue = static_cast<std::uint32_t>(LocationKind::kRegistryValue);
constexpr auto kKey = static_cast<std::uint32_t>(LocationKind::kRegistryKey);

TEST(SplitRegistryLocation, RootPathAndValue) {
  struct Case {
    std::u16string_view text;
    LocationKind kind;
    bool splits;
    // These defaults let the rows that must not split end after the flag; their remaining fields
    // are not compared.
    RegistryRoot root = RegistryRoot::kLocalMachine;
    std::u16string_view prefix = {}, subkey = {}, value = {};
  };
  const Case cases[] = {
      {u"HKEY_LOCAL_MACHINE\\Software\\X", LocationKind::kRegistryKey, true,
       RegistryRoot::kLocalMachine, u"MACHINE\\", u"Software\\X\\", u""},
      // One more backslash whatever the path ends with.
      {u"HKEY_CURRENT_USER\\Software\\X\\", LocationKind::kRegistryKey, true,
       RegistryRoot::kCurrentUser, u"CURRENT_USER\\", u"Software\\X\\\\", u""},
      {u"HKEY_CURRENT_USER\\Software\\Run\\Name", LocationKind::kRegistryValue, true,
       RegistryRoot::kCurrentUser, u"CURRENT_USER\\", u"Software\\Run\\", u"Name"},
      {u"HKEY_CLASSES_ROOT\\CLSID\\{1}", LocationKind::kRegistryKey, true,
       RegistryRoot::kClassesRoot, u"CLASSES_ROOT\\", u"CLSID\\{1}\\", u""},
      {u"HKEY_USERS\\.DEFAULT\\V", LocationKind::kRegistryValue, true, RegistryRoot::kUsers,
       u"USERS\\", u".DEFAULT\\", u"V"},
      {u"HKEY_CURRENT_CONFIG\\Software\\X", LocationKind::kRegistryKey, true,
       RegistryRoot::kCurrentConfig, u"", u"Software\\X\\", u""},
      // An empty value name is the key's default value.
      {u"HKEY_CURRENT_USER\\Software\\X\\", LocationKind::kRegistryValue, true,
       RegistryRoot::kCurrentUser, u"CURRENT_USER\\", u"Software\\X\\", u""},
      {u"hkey_current_user\\Software\\X", LocationKind::kRegistryKey, false},
      {u"HKCU\\Software\\X", LocationKind::kRegistryKey, false},
      {u"HKEY_LOCAL_MACHINE", LocationKind::kRegistryKey, false},
      {u"HKEY_LOCAL_MACHINE\\Name", LocationKind::kRegistryValue, false},
      {u"HKEY_LOCAL_MACHINE\\Software\\X", LocationKind::kFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const auto location = SplitRegistryLocation(c.text, c.kind);
    // Has to stop the test on a mismatch, because the lines below dereference the optional.
    ASSERT_EQ(location.has_value(), c.splits);
    if (!c.splits) continue;
    EXPECT_EQ(location->root, c.root);
    EXPECT_EQ(location->objectPrefix, c.prefix);
    EXPECT_EQ(location->subkeyPath, c.subkey);
    EXPECT_EQ(location->valueName, c.value);
  }
}

// Each row prepares one file and checks three things: the outcome, the exact list of calls, and
// whether the file is still there.
TEST(RemoveLocation, FileStepsInOrderAndWhatBecameOfTheFile) {
  const std::u16string path = u"c:\\bad\\a.dll";
  struct Case {
    const char* what;
    // readOnly means that the attribute change is refused until access is granted, not merely that
    // a flag is set on the file. restartWorks decides whether the platform accepts a deletion at
    // the next restart.
    bool readOnly, inUse, restartWorks, exists, isProtected;
    RemovalOutcome outcome;
    Calls calls;
  };
  // The access list is widened only after a refusal; a refusal for access is tried again.
  const Calls first = {u"protected? " + path, u"attributes " + path, u"delete " + path};
  // Widening takes two grants, SYSTEM before Administrators, and the expected lists hold this pair
  // at most once per file.
  const Calls widened = {u"grant SYSTEM " + path, u"grant Administrators " + path};
  // Takes the list by value, so each row extends its own copy and the shared beginning stays as it
  // is for the next row.
  auto with = [](Calls calls, std::initializer_list<Calls> more) {
    for (const Calls& part : more) calls.insert(calls.end(), part.begin(), part.end());
    return calls;
  };
  // The read-only row adds up to seven calls: the three first steps, two grants, then attributes
  // and delete again. A file in use gets the two grants as well, but then goes straight to the
  // restart step without a second delete, which makes six. A file that is already gone counts as
  // removed after the first three calls, and a protected one ends after the question alone.
  const Case cases[] = {
      {"plain", false, false, true, true, false, RemovalOutcome::kRemoved, first},
      {"read-only, attributes refused until granted", true, false, true, true, false,
       RemovalOutcome::kRemoved,
       with(first, {widened, {u"attributes " + path, u"delete " + path}})},
      {"in use", false, true, true, true, false, RemovalOutcome::kScheduled,
       with(first, {widened, {u"at restart " + path}})},
      {"in use and not schedulable", false, true, false, true, false, RemovalOutcome::kLeft,
       with(first, {widened, {u"at restart " + path}})},
      {"already gone", false, false, true, false, false, RemovalOutcome::kRemoved, first},
      {"protected",
       false,
       false,
       true,
       true,
       true,
       RemovalOutcome::kProtected,
       {u"protected? " + path}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRemovalPlatform platform;
    if (c.exists) platform.files.insert(path);
    if (c.readOnly) platform.readOnlyUntilGranted.insert(path);
    if (c.inUse) platform.inUse.insert(path);
    if (c.isProtected) platform.protectedFiles.insert(path);
    // Matters only to the rows that get as far as the restart step.
    platform.restartSchedulingWorks = c.restartWorks;
    EXPECT_EQ(RemoveLocation(platform, true, path, kFile), c.outcome);
    EXPECT_EQ(platform.calls, c.calls);
    // A scheduled file must still exist, since it goes only at the restart. For the row without a
    // file the right side is false, so the file must not have appeared either.
    EXPECT_EQ(platform.files.count(path) != 0, c.exists && c.outcome != RemovalOutcome::kRemoved);
  }
}

// Covers a value whose request names no view. The first view in which the key opens decides, and a
// value missing there is not looked for in the other.
TEST(RemoveLocation, ValueThirtyTwoBitViewFirst) {
  // The key opens in the 32-bit view, so the 64-bit view is never tried, even though only
  // it holds the value.
  FakeRemovalPlatform platform;
  // Here the 32-bit key exists but holds no values, so the deletion fails and the outcome is
  // kLeft.
  platform.AddKey(RegistryView::k32, u"Software\\Run");
  platform.AddKey(RegistryView::k64, u"Software\\Run", {u"Bad"});
  EXPECT_EQ(RemoveLocation(platform, true, u"HKEY_LOCAL_MACHINE\\Software\\Run\\Bad", kValue),
            RemovalOutcome::kLeft);
  // No grant follows the failed value deletion: the key did open, so its access list was not what
  // stood in the way.
  EXPECT_EQ(platform.calls, (Calls{u"open values 32 Software\\Run\\", u"delete value Bad"}));

  // Only the 64-bit view has the key.
  FakeRemovalPlatform other;
  // The second value is there to show that only the named one goes and the key itself stays.
  other.AddKey(RegistryView::k64, u"Software\\Run", {u"Bad", u"Good"});
  EXPECT_EQ(RemoveLocation(other, true, u"HKEY_LOCAL_MACHINE\\Software\\Run\\Bad", kValue),
            RemovalOutcome::kRemoved);
  const std::set<std::u16string> left = {u"Good"};
  EXPECT_EQ((other.keys[{RegistryView::k64, u"Software\\Run"}]), left);
  // The 32-bit view was tried once more with the widened access list first.
  EXPECT_EQ(other.calls,
            (Calls{u"open values 32 Software\\Run\\", u"grant key MACHINE\\Software\\Run\\",
                   u"open values 32 Software\\Run\\", u"open values 64 Software\\Run\\",
                   u"delete value Bad"}));

  // A 32-bit key that refuses access until its access list is widened still has its value
  // deleted there, and the 64-bit copy stays.
  FakeRemovalPlatform denied;
  denied.AddKey(RegistryView::k32, u"Software\\Run", {u"Bad"});
  denied.AddKey(RegistryView::k64, u"Software\\Run", {u"Bad"});
  // The refusal is set for the 32-bit key alone. If the code moved on to the 64-bit view instead
  // of widening the access list and opening again, the wrong copy would lose its value.
  denied.deniedUntilGranted.insert({RegistryView::k32, u"Software\\Run"});
  EXPECT_EQ(RemoveLocation(denied, true, u"HKEY_LOCAL_MACHINE\\Software\\Run\\Bad", kValue),
            RemovalOutcome::kRemoved);
  EXPECT_TRUE((denied.keys[{RegistryView::k32, u"Software\\Run"}]).empty());
  EXPECT_EQ((denied.keys[{RegistryView::k64, u"Software\\Run"}]).count(u"Bad"), 1u);
}

// Without a named view, a key's deletion reports kRemoved once the 32-bit copy is gone, even
// though the 64-bit copy is still there. Callers can't read that outcome as "gone from both
// views".
TEST(RemoveLocation, KeyInBothViewsLosesOnlyItsThirtyTwoBitCopy) {
  FakeRemovalPlatform platform;
  platform.AddKey(RegistryView::k32, u"Software\\Bad");
  platform.AddKey(RegistryView::k64, u"Software\\Bad");
  EXPECT_EQ(RemoveLocation(platform, true, u"HKEY_LOCAL_MACHINE\\Software\\Bad", kKey),
            RemovalOutcome::kRemoved);
  EXPECT_FALSE(platform.HasKey(RegistryView::k32, u"Software\\Bad"));
  EXPECT_TRUE(platform.HasKey(RegistryView::k64, u"Software\\Bad"));

  // Without view deletion (32-bit Windows) the key goes with all its subkeys in one call.
  FakeRemovalPlatform plain;
  plain.AddKey(RegistryView::k32, u"Software\\Bad");
  plain.AddKey(RegistryView::k32, u"Software\\Bad\\Sub");
  // The second argument says whether keys can be deleted per view. With false, the engine hands
  // the whole subtree to the platform in one call and does not walk the children itself.
  EXPECT_EQ(RemoveLocation(plain, false, u"HKEY_CURRENT_CONFIG\\Software\\Bad", kKey),
            RemovalOutcome::kRemoved);
  // No access-list step under HKEY_CURRENT_CONFIG.
  EXPECT_EQ(plain.calls, Calls{u"delete tree Software\\Bad\\"});
  EXPECT_TRUE(plain.keys.empty());
}

// What the scan found in one view is removed in that view, whatever the other holds.
TEST(RemoveLocation, FoundViewIsTheOnlyViewTouched) {
  struct Case {
    const char* name;
    std::uint32_t kind;
    // found goes into the request; gone and kept are the views to look at afterwards. In these
    // rows gone is the view that found names.
    FoundInView found;
    RegistryView gone, kept;
  };
  const Case cases[] = {
      {"value found in 64", kValue, FoundInView::k64, RegistryView::k64, RegistryView::k32},
      {"value found in 32", kValue, FoundInView::k32, RegistryView::k32, RegistryView::k64},
      {"key found in 64", kKey, FoundInView::k64, RegistryView::k64, RegistryView::k32},
      {"key found in 32", kKey, FoundInView::k32, RegistryView::k32, RegistryView::k64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRemovalPlatform platform;
    // Both views get the same content, so a removal that strays into the other view shows up as a
    // difference there.
    for (const RegistryView view : {RegistryView::k32, RegistryView::k64}) {
      platform.AddKey(view, u"Software\\Toolbar", {u"Bad", u"Good"});
      platform.AddKey(view, u"Software\\Toolbar\\Sub");
    }
    RemovalRequest request;
    request.kind = c.kind;
    request.view = c.found;
    // Both kinds aim at the same key: the value rows name Bad inside it, the key rows name the key
    // and thereby its subkey Sub too.
    request.text = c.kind == kValue ? u"HKEY_LOCAL_MACHINE\\Software\\Toolbar\\Bad"
                                    : u"HKEY_LOCAL_MACHINE\\Software\\Toolbar";
    // A null quarantine means removal without a copy. In the rows for 64 the 32-bit key would open
    // as well, so a fallback to the usual 32-bit-first order would be caught here.
    EXPECT_EQ(RemoveLocation(platform, nullptr, true, request).outcome, RemovalOutcome::kRemoved);
    ASSERT_TRUE(platform.HasKey(c.kept, u"Software\\Toolbar"));
    EXPECT_TRUE(platform.HasKey(c.kept, u"Software\\Toolbar\\Sub"));
    EXPECT_EQ((platform.keys[{c.kept, u"Software\\Toolbar"}]),
              (std::set<std::u16string>{u"Bad", u"Good"}));
    // A removed value leaves its key and the neighbouring value Good in place, whereas a removed
    // key takes its subkey along.
    if (c.kind == kValue) {
      EXPECT_EQ((platform.keys[{c.gone, u"Software\\Toolbar"}]), std::set<std::u16string>{u"Good"});
    } else {
      EXPECT_FALSE(platform.HasKey(c.gone, u"Software\\Toolbar"));
      EXPECT_FALSE(platform.HasKey(c.gone, u"Software\\Toolbar\\Sub"));
    }
  }
}

// Records each copy in the platform's call list, so the order against the deletion shows.
class RecordingQuarantine final : public Quarantine {
 public:
  // Keeps a reference, so the platform has to outlive this object; the tests declare the platform
  // first for that reason.
  explicit RecordingQuarantine(FakeRemovalPlatform& platform) : platform_(platform) {}
  // Set before the removal runs; it decides what Save reports for each target.
  QuarantineResult::Status answer = QuarantineResult::Status::kSaved;
  // Owns its strings, so a test can still read them after Save has returned and the target is
  // gone.
  struct Saved {
    std::u16string detection;
    RegistryView view;
    std::u16string subkeyPath;
  };
  std::vector<Saved> targets;

  // Notes the target and logs the call before it looks at the answer, so a failed save leaves the
  // same trace as a successful one. A failure carries a reason and no item name, a success the
  // item name run-1 and no reason; any other status leaves both empty.
  QuarantineResult Save(const QuarantineTarget& target) override {
    targets.push_back(
        {std::u16string(target.detection), target.view, std::u16string(target.subkeyPath)});
    platform_.calls.push_back(u"save " + std::u16string(target.location));
    if (answer == QuarantineResult::Status::kFailed) return {answer, {}, u"disk full"};
    return {answer, answer == QuarantineResult::Status::kSaved ? u"run-1" : u"", {}};
  }

 private:
  FakeRemovalPlatform& platform_;
};

// Pairs a successful and a failed save for each of the three kinds. The item name or the reason
// must reach the caller unchanged, and a failed save must turn the outcome into kLeft.
TEST(RemoveLocation, SavesBeforeTouchingAndLeavesWhatCannotBeSaved) {
  struct Case {
    const char* name;
    std::uint32_t kind;
    std::u16string_view text;
    QuarantineResult::Status answer;
    RemovalOutcome outcome;
    std::u16string_view item;
    std::u16string_view reason;
  };
  using Status = QuarantineResult::Status;
  const Case cases[] = {
      {"file saved", kFile, u"c:\\bad.dll", Status::kSaved, RemovalOutcome::kRemoved, u"run-1",
       u""},
      {"file not saved", kFile, u"c:\\bad.dll", Status::kFailed, RemovalOutcome::kLeft, u"",
       u"disk full"},
      {"value saved", kValue, u"HKEY_CURRENT_USER\\Software\\Run\\Bad", Status::kSaved,
       RemovalOutcome::kRemoved, u"run-1", u""},
      {"value not saved", kValue, u"HKEY_CURRENT_USER\\Software\\Run\\Bad", Status::kFailed,
       RemovalOutcome::kLeft, u"", u"disk full"},
      {"key saved", kKey, u"HKEY_CURRENT_USER\\Software\\Run", Status::kSaved,
       RemovalOutcome::kRemoved, u"run-1", u""},
      {"key not saved", kKey, u"HKEY_CURRENT_USER\\Software\\Run", Status::kFailed,
       RemovalOutcome::kLeft, u"", u"disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRemovalPlatform platform;
    platform.files = {u"c:\\bad.dll"};
    // All rows share one setup holding both the file and the key; the row's text and kind choose
    // which of them is aimed at.
    platform.AddKey(RegistryView::k32, u"Software\\Run", {u"Bad"});
    RecordingQuarantine quarantine(platform);
    quarantine.answer = c.answer;
    RemovalRequest request;
    request.text = c.text;
    request.kind = c.kind;
    // Set for the file rows too, where the view is simply handed through to the quarantine target.
    request.view = FoundInView::k32;
    request.detection = u"adware.x";
    const RemovalResult result = RemoveLocation(platform, &quarantine, true, request);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.quarantineItem, c.item);
    EXPECT_EQ(result.reason, c.reason);
    // One request makes one copy, also for a key. Stopping here protects the indexing below.
    ASSERT_EQ(quarantine.targets.size(), 1u);
    EXPECT_EQ(quarantine.targets[0].detection, u"adware.x");
    EXPECT_EQ(quarantine.targets[0].view, RegistryView::k32);
    // The copy comes before anything that changes the object; without one nothing changes.
    const auto save =
        std::find(platform.calls.begin(), platform.calls.end(), u"save " + std::u16string(c.text));
    // Must hold before the iterator is compared with positions in the list or moved on by one.
    ASSERT_NE(save, platform.calls.end());
    // For a file the protection question may come before the copy, because it changes nothing, so
    // the save is the second call. Registry locations have no such question, and there the save is
    // the very first call, ahead of opening the key.
    if (c.kind == kFile) {
      EXPECT_EQ(platform.calls.front(), u"protected? c:\\bad.dll");
      EXPECT_EQ(save, platform.calls.begin() + 1);
    } else {
      EXPECT_EQ(save, platform.calls.begin());
      EXPECT_EQ(quarantine.targets[0].subkeyPath, u"Software\\Run\\");
    }
    // After a failed save the log must end with it: no attribute change, no grant, no deletion.
    if (c.answer == Status::kFailed) {
      EXPECT_EQ(save + 1, platform.calls.end());
    }
  }

  // Protected files are never copied either.
  FakeRemovalPlatform platform;
  platform.files = {u"c:\\windows\\kernel32.dll"};
  // Marks the one existing file as protected. The check runs before the quarantine is asked, so
  // the list of targets stays empty.
  platform.protectedFiles = platform.files;
  RecordingQuarantine quarantine(platform);
  RemovalRequest request;
  request.text = u"c:\\windows\\kernel32.dll";
  request.kind = kFile;
  EXPECT_EQ(RemoveLocation(platform, &quarantine, true, request).outcome,
            RemovalOutcome::kProtected);
  EXPECT_TRUE(quarantine.targets.empty());
}

// A key refused for access is deleted after its access list is widened, in the same view; the
// access list is widened once, and only after a refusal.
TEST(RemoveLocation, KeyRefusedForAccessIsWidenedAndTriedAgainInItsView) {
  struct Case {
    const char* what;
    bool viewDeletion;
    // Applies to the 32-bit copy only; the 64-bit copy would accept a deletion at any time.
    bool denied;
    Calls calls;
  };
  // The second row logs two refusals before the single grant: the direct deletion is refused, the
  // key then won't open for listing its subkeys, and the deletion tried after that is refused too.
  // Only the fourth call succeeds. Without view deletion the sequence is shorter, one tree
  // deletion on each side of the grant.
  const Case cases[] = {
      {"deletable as it is", true, false, {u"delete key 32 Software\\Bad"}},
      {"refused until widened",
       true,
       true,
       // The tree's first try and its last, after the key would not open for its subkeys.
       {u"delete key refused 32 Software\\Bad", u"delete key refused 32 Software\\Bad",
        u"grant key MACHINE\\Software\\Bad\\", u"delete key 32 Software\\Bad"}},
      {"32-bit Windows, deletable", false, false, {u"delete tree Software\\Bad\\"}},
      {"32-bit Windows, refused until widened",
       false,
       true,
       {u"delete tree Software\\Bad\\", u"grant key MACHINE\\Software\\Bad\\",
        u"delete tree Software\\Bad\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRemovalPlatform platform;
    platform.AddKey(RegistryView::k32, u"Software\\Bad");
    platform.AddKey(RegistryView::k64, u"Software\\Bad");
    if (c.denied) platform.deniedUntilGranted.insert({RegistryView::k32, u"Software\\Bad"});
    EXPECT_EQ(RemoveLocation(platform, c.viewDeletion, u"HKEY_LOCAL_MACHINE\\Software\\Bad", kKey),
              RemovalOutcome::kRemoved);
    EXPECT_EQ(platform.calls, c.calls);
    EXPECT_FALSE(platform.HasKey(RegistryView::k32, u"Software\\Bad"));
    // The 64-bit copy stays where the views are told apart.
    EXPECT_EQ(platform.HasKey(RegistryView::k64, u"Software\\Bad"), c.viewDeletion);
  }
}

// The tree is A with the children B, D and E, where B holds C and D holds F. D refuses to go,
// which also keeps A, since a key that still has a subkey stays.
TEST(DeleteRegistryTree, ChildrenFirstPassingOverOneThatResists) {
  FakeRemovalPlatform platform;
  for (const char16_t* key : {u"A", u"A\\B", u"A\\B\\C", u"A\\D", u"A\\D\\F", u"A\\E"}) {
    platform.AddKey(RegistryView::k32, key);
  }
  platform.resisting.insert({RegistryView::k32, u"A\\D"});
  // Checks only that the result is not kRemoved and leaves open which other outcome a partly
  // deleted tree gets.
  EXPECT_NE(RemoveLocation(platform, true, u"HKEY_LOCAL_MACHINE\\A", kKey),
            RemovalOutcome::kRemoved);
  // Bottom-up; the resisting key's own child and its siblings still go.
  Calls deletions;
  for (const auto& call : platform.calls) {
    // Matches at the start of the text only. Refused deletions begin with the same words and would
    // be collected too, so the expected list also shows that neither D nor A left such an entry.
    if (call.rfind(u"delete key", 0) == 0) deletions.push_back(call);
  }
  EXPECT_EQ(deletions, (Calls{u"delete key 32 A\\B\\C", u"delete key 32 A\\B",
                              u"delete key 32 A\\D\\F", u"delete key 32 A\\E"}));
  EXPECT_TRUE(platform.HasKey(RegistryView::k32, u"A"));
  EXPECT_TRUE(platform.HasKey(RegistryView::k32, u"A\\D"));
  // Six keys were added and four deleted, which leaves A and A\D.
  EXPECT_EQ(platform.keys.size(), 2u);
}

// Bad input has to be turned away before the first platform call. For an unknown kind not even the
// protection question is asked, although the file exists.
TEST(RemoveLocation, UnknownKindsAndMalformedTextsTouchNothing) {
  for (const std::uint32_t kind : {0u, 4u, 0xFFFFFFFFu}) {
    FakeRemovalPlatform platform;
    platform.files.insert(u"c:\\a.dll");
    EXPECT_EQ(RemoveLocation(platform, true, u"c:\\a.dll", kind), RemovalOutcome::kLeft);
    EXPECT_TRUE(platform.calls.empty());
  }
  // An abbreviated root, a root without a path and an empty text all fail to split, so each ends
  // as kLeft.
  for (const std::u16string_view text : {u"HKLM\\Software\\X", u"HKEY_LOCAL_MACHINE", u""}) {
    FakeRemovalPlatform platform;
    EXPECT_EQ(RemoveLocation(platform, true, text, kKey), RemovalOutcome::kLeft);
    EXPECT_TRUE(platform.calls.empty());
  }
}

}  // namespace
}  // namespace velmora
