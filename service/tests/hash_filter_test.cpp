// The filter of listed hashes, and the lookups through it while the lists change under it
// (another store on the same SQLite file, as the analyst's tools are another process).
#include "service/hash_filter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "service/hashes.h"
#include "service/lookup.h"
#include "service/schema.h"
#include "service/sqlite_store.h"

namespace velmora::service {
namespace {

std::string RandomHex(std::mt19937_64& random, std::size_t digits) {
  std::string text;
  while (text.size() < digits) {
    char part[17];
    std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(random()));
    text += part;
  }
  text.resize(digits);
  return text;
}

// The hashes as the lists hold them: both kinds, from texts in either case, and a few with
// little variety in them.
std::vector<std::string> ListedHashes() {
  const char* const texts[] = {
      "D41D8CD98F00B204E9800998ECF8427E",         "d41d8cd98f00b204e9800998ecf8427e",
      "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", "00006b30806f915911349d82beeb1aeb9025adb4",
      "00143C457C8885FD935FC5D5A6BA07A4",         "00000000000000000000000000000000",
      "0000000000000000000000000000000000000000", "ffffffffffffffffffffffffffffffffffffffff",
      "0000000000000000000000000000000000000001", "1000000000000000000000000000000000000000",
      "aBcDeF0123456789AbCdEf0123456789aBcDeF01",
  };
  std::vector<std::string> hashes;
  for (const char* text : texts) {
    const auto hash = NormalizeAnyHash(text);
    EXPECT_TRUE(hash) << text;
    if (hash) hashes.push_back(*hash);
  }
  std::mt19937_64 random(11);
  for (int i = 0; i < 50000; ++i) hashes.push_back(RandomHex(random, i % 2 ? 40 : 32));
  // Hashes that differ in one digit at either end, and that grow in their first digits as
  // a synthetic list's do.
  for (int i = 0; i < 2000; ++i) {
    char text[41];
    std::snprintf(text, sizeof text, "%016llx%024d", static_cast<unsigned long long>(i) << 40, i);
    hashes.emplace_back(text, 40);
  }
  return hashes;
}

TEST(HashFilter, NeverRulesOutAHashItWasBuiltWith) {
  const std::vector<std::string> hashes = ListedHashes();
  // Sized for the count, and for far fewer than it holds: the second only rules out less.
  for (const std::size_t sizedFor : {hashes.size(), std::size_t{10}}) {
    const auto filter = HashFilter::Make(sizedFor, 7);
    ASSERT_TRUE(filter);
    for (const std::string& hash : hashes) filter->Add(hash);
    EXPECT_EQ(filter->ListsVersion(), 7);
    EXPECT_EQ(filter->KeyCount(), hashes.size());
    std::size_t missed = 0;
    for (const std::string& hash : hashes) missed += filter->MayContain(hash) ? 0 : 1;
    EXPECT_EQ(missed, 0u) << "sized for " << sizedFor;
  }
  // Both cases of a text come to one stored form, which the filter holds.
  const auto filter = HashFilter::Make(hashes.size(), 0);
  for (const std::string& hash : hashes) filter->Add(hash);
  for (const char* text :
       {"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
        "00143c457c8885fd935fc5d5a6ba07a4"}) {
    EXPECT_TRUE(filter->MayContain(*NormalizeAnyHash(text))) << text;
  }
}

TEST(HashFilter, RulesOutAlmostEveryOtherHash) {
  const std::vector<std::string> hashes = ListedHashes();
  const auto filter = HashFilter::Make(hashes.size(), 0);
  for (const std::string& hash : hashes) filter->Add(hash);
  EXPECT_LE(filter->Bytes(), hashes.size() * 2);  // about ten bits a hash
  std::mt19937_64 random(99);
  std::size_t passed = 0;
  constexpr int kTries = 100000;
  for (int i = 0; i < kTries; ++i) passed += filter->MayContain(RandomHex(random, 40)) ? 1 : 0;
  EXPECT_LT(passed, kTries / 40u);  // some 1% by design

  const auto empty = HashFilter::Make(0, 0);
  ASSERT_TRUE(empty);
  for (const std::string& hash : hashes) EXPECT_FALSE(empty->MayContain(hash));
}

const std::string kMd5Bad(32, 'a');
const std::string kSha1Allowed(40, 'b');
const std::string kSha1New = "1234567890abcdef1234567890abcdef12345678";
const std::string kMd5Other(32, 'e');

class ListsFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("lookupd_filter_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path() const { return (dir_ / "db.sqlite").string(); }

  std::unique_ptr<StoreSession> Open(Store& store) {
    std::string error;
    auto session = store.Open(error);
    EXPECT_TRUE(session) << error;
    return session;
  }

  void Put(StoreSession& session, const std::string& hash, HashList list, std::string name) {
    const ListedHash entry{hash, list, std::move(name), "test"};
    std::int64_t added = 0;
    std::string error;
    ASSERT_TRUE(session.Put(std::span(&entry, 1), added, error)) << error;
  }

  std::int64_t ListsVersion(StoreSession& session) {
    StoreStats stats;
    std::string error;
    EXPECT_TRUE(session.Stats(stats, error)) << error;
    return stats.listsVersion;
  }

  // The answer for one file, as a serving instance gives it through the filter.
  std::string Answer(StoreSession& session, ListsFilter& filter, const std::string& md5,
                     const std::string& sha1) {
    ParsedUpload upload;
    FileQuery file;
    file.number = 1;
    file.md5 = md5;
    file.sha1 = sha1;
    upload.files.push_back(file);
    UnknownCounter counter;
    LookupOutcome outcome;
    std::string error;
    EXPECT_TRUE(LookUpFiles(session, &filter, upload, 1, counter, outcome, error)) << error;
    return outcome.answer;
  }

  // Waits (with a deadline) for the background rebuild to reach the store's version.
  bool CaughtUp(ListsFilter& filter, std::int64_t version) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto current = filter.Current();
      if (current && current->ListsVersion() == version) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::filesystem::path dir_;
};

TEST_F(ListsFilterTest, EveryChangeOfTheListsMovesTheVersionAndNothingElseDoes) {
  auto store = MakeSqliteStore(Path());
  auto session = Open(*store);
  ASSERT_TRUE(session);
  EXPECT_EQ(ListsVersion(*session), 0);
  std::string error;
  struct Step {
    const char* what;
    std::function<void()> action;
    std::int64_t moves;
  };
  bool removed = false;
  const Step steps[] = {
      {"put", [&] { Put(*session, kMd5Bad, HashList::kBad, "Trojan.A"); }, 1},
      {"put again (a rename)", [&] { Put(*session, kMd5Bad, HashList::kBad, "Trojan.B"); }, 1},
      {"remove", [&] { ASSERT_TRUE(session->Remove(kMd5Bad, HashList::kBad, removed, error)); }, 1},
      {"remove what is gone",
       [&] { ASSERT_TRUE(session->Remove(kMd5Bad, HashList::kBad, removed, error)); }, 0},
      {"stamp", [&] { ASSERT_TRUE(session->SetStamp("120315-083000", error)); }, 0},
      {"unknown counts",
       [&] {
         UnknownSighting s;
         s.sha1 = kSha1New;
         s.timesSeen = 1;
         ASSERT_TRUE(session->CountUnknown(std::span(&s, 1), error));
       },
       0},
  };
  for (const Step& step : steps) {
    const std::int64_t before = ListsVersion(*session);
    step.action();
    EXPECT_EQ(ListsVersion(*session), before + step.moves) << step.what;
  }
  // The version comes with the verdicts of one read.
  std::vector<HashVerdict> verdicts;
  std::int64_t version = -1;
  const std::string none[] = {kMd5Other};
  ASSERT_TRUE(session->FindAtVersion(none, verdicts, version, error));
  EXPECT_EQ(version, ListsVersion(*session));
  ASSERT_TRUE(session->FindAtVersion({}, verdicts, version, error));
  EXPECT_EQ(version, ListsVersion(*session));
}

// A serving instance's filter while the analyst's tools (a store of their own on the same
// file) add and remove hashes: each change counts from the next lookup, before and after
// the filter has been rebuilt.
TEST_F(ListsFilterTest, ChangesByAnotherProcessCountFromTheNextLookup) {
  auto tools = MakeSqliteStore(Path());
  auto analyst = Open(*tools);
  ASSERT_TRUE(analyst);
  Put(*analyst, kMd5Bad, HashList::kBad, "Trojan.ByMd5");
  Put(*analyst, kSha1Allowed, HashList::kAllowed, "");

  auto store = MakeSqliteStore(Path());
  std::vector<HashFilterBuild> builds;
  std::mutex buildsMutex;
  ListsFilter filter(*store, [&](const HashFilterBuild& build) {
    std::lock_guard lock(buildsMutex);
    builds.push_back(build);
  });
  std::string error;
  ASSERT_TRUE(filter.Build(error)) << error;
  auto serving = Open(*store);
  ASSERT_TRUE(serving);
  ASSERT_TRUE(filter.Current());
  EXPECT_EQ(filter.Current()->KeyCount(), 2u);
  EXPECT_EQ(filter.Current()->ListsVersion(), ListsVersion(*analyst));

  EXPECT_EQ(Answer(*serving, filter, kMd5Bad, kSha1New), "[1]\r\nfound=Trojan.ByMd5\r\n");
  EXPECT_EQ(Answer(*serving, filter, kMd5Bad, kSha1Allowed), "");  // the allow-list wins
  EXPECT_EQ(Answer(*serving, filter, kMd5Other, kSha1New), "");
  EXPECT_EQ(filter.StaleLookups(), 0u);

  struct Change {
    const char* what;
    std::function<void()> action;
    std::string md5, sha1, answer;
  };
  bool removed = false;
  const Change changes[] = {
      {"added by SHA-1", [&] { Put(*analyst, kSha1New, HashList::kBad, "Trojan.New"); }, kMd5Other,
       kSha1New, "[1]\r\nfound=Trojan.New\r\n"},
      {"allow-listed by MD5", [&] { Put(*analyst, kMd5Other, HashList::kAllowed, ""); }, kMd5Other,
       kSha1New, ""},
      {"taken off the allow-list",
       [&] { ASSERT_TRUE(analyst->Remove(kMd5Other, HashList::kAllowed, removed, error)); },
       kMd5Other, kSha1New, "[1]\r\nfound=Trojan.New\r\n"},
      {"removed", [&] { ASSERT_TRUE(analyst->Remove(kSha1New, HashList::kBad, removed, error)); },
       kMd5Other, kSha1New, ""},
      {"renamed", [&] { Put(*analyst, kMd5Bad, HashList::kBad, "Trojan.Renamed"); }, kMd5Bad, "",
       "[1]\r\nfound=Trojan.Renamed\r\n"},
  };
  for (const Change& change : changes) {
    const std::uint64_t staleBefore = filter.StaleLookups();
    change.action();
    EXPECT_EQ(Answer(*serving, filter, change.md5, change.sha1), change.answer)
        << change.what << ", at once";
    EXPECT_GT(filter.StaleLookups(), staleBefore) << change.what;
    ASSERT_TRUE(CaughtUp(filter, ListsVersion(*analyst))) << change.what;
    const std::uint64_t staleAfter = filter.StaleLookups();
    EXPECT_EQ(Answer(*serving, filter, change.md5, change.sha1), change.answer)
        << change.what << ", through the rebuilt filter";
    EXPECT_EQ(filter.StaleLookups(), staleAfter) << change.what;
  }
  filter.Stop();
  std::lock_guard lock(buildsMutex);
  ASSERT_FALSE(builds.empty());
  for (const HashFilterBuild& build : builds) EXPECT_TRUE(build.ok) << build.error;
  EXPECT_EQ(filter.Rebuilds(), builds.size() - 1);
}

// A database of the first schema (no lists version) opens, reads as version 0 and gets its
// hashes into the filter; a version row deleted by hand reads as 0 again, and the filter
// built before no longer counts.
TEST_F(ListsFilterTest, OldDatabasesAndAMissingVersion) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
  const std::string v1 = std::string(kSchemaSteps[0].sqlite) +
                         ";CREATE TABLE schema_version (version INTEGER NOT NULL)"
                         ";INSERT INTO schema_version VALUES (1)"
                         ";INSERT INTO hash_lists VALUES ('" +
                         kMd5Bad + "', 1, 'Trojan.Old', 'set')";
  ASSERT_EQ(sqlite3_exec(db, v1.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);

  auto store = MakeSqliteStore(Path());
  ListsFilter filter(*store, nullptr);
  std::string error;
  ASSERT_TRUE(filter.Build(error)) << error;
  auto serving = Open(*store);
  ASSERT_TRUE(serving);
  StoreStats stats;
  ASSERT_TRUE(serving->Stats(stats, error));
  EXPECT_EQ(stats.schemaVersion, kSchemaVersion);
  EXPECT_EQ(stats.listsVersion, 0);
  EXPECT_EQ(filter.Current()->ListsVersion(), 0);
  EXPECT_TRUE(filter.Current()->MayContain(kMd5Bad));
  EXPECT_EQ(Answer(*serving, filter, kMd5Bad, ""), "[1]\r\nfound=Trojan.Old\r\n");

  Put(*serving, kSha1New, HashList::kBad, "Trojan.New");
  EXPECT_EQ(Answer(*serving, filter, "", kSha1New), "[1]\r\nfound=Trojan.New\r\n");
  ASSERT_TRUE(CaughtUp(filter, 1));
  // By hand: the version row goes, and a hash comes without moving anything.
  const std::string edit =
      "DELETE FROM settings WHERE name = 'lists_version';"
      "INSERT INTO hash_lists VALUES ('" +
      kMd5Other + "', 1, 'Trojan.ByHand', 'hand')";
  ASSERT_EQ(sqlite3_exec(db, edit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Answer(*serving, filter, kMd5Other, ""), "[1]\r\nfound=Trojan.ByHand\r\n");
  ASSERT_TRUE(CaughtUp(filter, 0));
  EXPECT_EQ(Answer(*serving, filter, kMd5Other, ""), "[1]\r\nfound=Trojan.ByHand\r\n");
  EXPECT_EQ(Answer(*serving, filter, "", kSha1New), "[1]\r\nfound=Trojan.New\r\n");
  sqlite3_close(db);
}

}  // namespace
}  // namespace velmora::service
