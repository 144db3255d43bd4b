// The console's store calls on SQLite (PostgreSQL runs the same through the integration
// test), the counts per hour and the tokens.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "service/activity.h"
#include "service/console_store.h"
#include "service/lookup.h"
#include "service/sqlite_store.h"
#include "service/tokens.h"

namespace velmora::service {
namespace {

// Gives each test its own directory with a new SQLite database and one open session. Tests that
// need a second view of the data open another session from store_, or the file itself through
// sqlite3.
class ConsoleStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("lookupd_console_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    store_ = MakeSqliteStore((dir_ / "db.sqlite").string());
    std::string error;
    session_ = store_->Open(error);
    ASSERT_TRUE(session_) << error;
  }
  void TearDown() override {
    // The session closes its connection before the directory with the database file is removed.
    session_.reset();
    std::filesystem::remove_all(dir_);
  }
  ConsoleSession& Console() { return session_->Console(); }

  std::filesystem::path dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<StoreSession> session_;
};

// Two instances' counters flush into the same hours; old hours go.
TEST_F(ConsoleStoreTest, HourlyCountsSumOverInstancesAndOldHoursArePruned) {
  // Ten seconds into hour 1000, so that now - 3600 falls into hour 999.
  const std::int64_t now = 1000 * 3600 + 10;
  std::string error;
  std::unique_ptr<StoreSession> other = store_->Open(error);
  ASSERT_TRUE(other) << error;
  ActivityCounter first, second;
  first.CountLookup(now - 3600, {"Trojan.A", "Trojan.B"}, 3);
  first.CountLookup(now, {}, 5);
  second.CountLookup(now, {"Trojan.A"}, 1);
  // An hour older than what is kept, flushed late: pruned with the rest.
  second.CountLookup(now - (kActivityKeptHours + 1) * 3600, {"Trojan.Old"}, 0);
  // Both flushes write hour 1000, and the second must add to the row of the first instead of
  // replacing it: 1 + 1 lookups and 5 + 1 unknown files.
  ASSERT_TRUE(first.Flush(Console(), now, error)) << error;
  ASSERT_TRUE(second.Flush(other->Console(), now, error)) << error;

  std::vector<ActivityHour> hours;
  std::vector<DetectionTotal> names;
  ASSERT_TRUE(Console().ReadActivity(0, 10, hours, names, error)) << error;
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours[0].hour, 999);
  EXPECT_EQ(hours[0].lookups, 1);
  EXPECT_EQ(hours[0].findings, 2);
  EXPECT_EQ(hours[0].unknownFiles, 3);
  EXPECT_EQ(hours[1].hour, 1000);
  EXPECT_EQ(hours[1].lookups, 2);
  EXPECT_EQ(hours[1].findings, 1);
  EXPECT_EQ(hours[1].unknownFiles, 6);
  // Totals run over all the hours read, the largest first: Trojan.A has one finding in each hour,
  // Trojan.B one in hour 999. Trojan.Old went with its hour.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].name, "Trojan.A");
  EXPECT_EQ(names[0].findings, 2);
  EXPECT_EQ(names[1].name, "Trojan.B");

  // Read from hour 1000 on, the finding of hour 999 no longer counts, which leaves Trojan.A with
  // one.
  ASSERT_TRUE(Console().ReadActivity(1000, 1, hours, names, error)) << error;
  ASSERT_EQ(hours.size(), 1u);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].findings, 1);
}

// The unknown-files flusher writes the counts per hour on its own session. A failed write
// is one of its failures, reported as such, and the counts wait for the next flush.
TEST_F(ConsoleStoreTest, FlusherWritesTheHourlyCountsAndReportsAFailedWrite) {
  // The flusher is given no time of its own to use, so the lookup is counted at the real one; a
  // made-up early hour could be pruned in the flush.
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  UnknownCounter unknown;
  ActivityCounter activity;
  activity.CountLookup(now, {"Trojan.A"}, 2);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "db.sqlite").c_str(), &db), SQLITE_OK);
  // Renaming the table from a second connection makes just the write of the hourly counts fail,
  // and renaming it back later restores the table as it was.
  ASSERT_EQ(
      sqlite3_exec(db, "ALTER TABLE activity_hours RENAME TO away", nullptr, nullptr, nullptr),
      SQLITE_OK);
  std::vector<std::string> failures;
  const auto onFailure = [&failures](const std::string& error) { failures.push_back(error); };
  constexpr int kHourMs = 3600 * 1000;  // only the flush at the stop
  {
    UnknownFlusher flusher(*store_, unknown, kHourMs, 1000, onFailure, &activity);
    flusher.Stop();
    EXPECT_EQ(flusher.Failures(), 1u);
  }
  // One failed write gives one report, and its prefix says which of the flusher's writes it was.
  // The list is read after the flusher is gone, when nothing can append to it any more.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rfind("activity counts: ", 0), 0u) << failures[0];
  ASSERT_EQ(
      sqlite3_exec(db, "ALTER TABLE away RENAME TO activity_hours", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  {
    // The second flusher gets the same ActivityCounter, which still holds the counts that the
    // first could not write.
    UnknownFlusher flusher(*store_, unknown, kHourMs, 1000, onFailure, &activity);
    flusher.Stop();
    EXPECT_EQ(flusher.Failures(), 0u);
  }
  std::string error;
  std::vector<ActivityHour> hours;
  std::vector<DetectionTotal> names;
  ASSERT_TRUE(Console().ReadActivity(0, 10, hours, names, error)) << error;
  // One lookup and two unknown files: the failed attempt neither lost the counts nor made them
  // count twice.
  ASSERT_EQ(hours.size(), 1u);
  EXPECT_EQ(hours[0].lookups, 1);
  EXPECT_EQ(hours[0].findings, 1);
  EXPECT_EQ(hours[0].unknownFiles, 2);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].name, "Trojan.A");
}

// Every order of the unknown-file page is read through its index: no sort of the table.
TEST_F(ConsoleStoreTest, UnknownPagesUseTheirIndexes) {
  std::string error;
  std::vector<UnknownSighting> rows(5);
  // Files a to e are seen 0, 1, 2, 0 and 1 times, so that order has ties to break. First seen
  // falls from 100 to 96 while last seen rises from 200 to 204, so these two orders run opposite
  // ways.
  for (int i = 0; i < 5; ++i) {
    rows[i].sha1 = std::string(40, static_cast<char>('a' + i));
    // Files a and b share an MD5 of ones; c, d and e get fours, fives and sixes. The searches at
    // the end rely on this.
    rows[i].md5 = std::string(32, i < 2 ? '1' : static_cast<char>('2' + i));
    rows[i].timesSeen = i % 3;
    rows[i].firstSeen = 100 - i;
    rows[i].lastSeen = 200 + i;
  }
  ASSERT_TRUE(session_->CountUnknown(rows, error)) << error;
  struct Case {
    UnknownOrder order;
    bool descending;
    std::string keys;  // the first letter of each SHA-1, in page order
  };
  // Ties are broken by the key, in the same direction as the column. Descending by times seen
  // gives c (2), then e and b (1), then d and a (0); ascending is the exact reverse.
  const Case cases[] = {
      {UnknownOrder::kTimesSeen, true, "cebda"}, {UnknownOrder::kTimesSeen, false, "adbec"},
      {UnknownOrder::kFirstSeen, true, "abcde"}, {UnknownOrder::kFirstSeen, false, "edcba"},
      {UnknownOrder::kLastSeen, true, "edcba"},
  };
  for (const Case& c : cases) {
    std::string keys;
    // Pages of two at offsets 0, 2 and 4, the last with a single row. A row skipped or repeated
    // where two pages meet would change the joined letters.
    for (std::int64_t offset = 0; offset < 5; offset += 2) {
      std::vector<UnknownSighting> page;
      ASSERT_TRUE(Console().ListUnknown({c.order, c.descending, offset, 2}, page, error)) << error;
      for (const UnknownSighting& s : page) keys += s.sha1[0];
    }
    EXPECT_EQ(keys, c.keys);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "db.sqlite").c_str(), &db), SQLITE_OK);
  for (const char* column : {"times_seen", "first_seen", "last_seen"}) {
    for (const char* direction : {"DESC", "ASC"}) {
      // The query is spelled out here, not taken from ListUnknown, so a change to the ordering
      // there has to be carried over by hand.
      const std::string sql =
          std::string("EXPLAIN QUERY PLAN SELECT * FROM unknown_files ORDER BY ") + column + " " +
          direction + ", file_key " + direction + " LIMIT 51 OFFSET 0";
      sqlite3_stmt* plan = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &plan, nullptr), SQLITE_OK);
      std::string text;
      while (sqlite3_step(plan) == SQLITE_ROW) {
        // Column 3 of a query plan row is its readable detail, which names the index used and any
        // temporary sort.
        text += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
        text += "; ";
      }
      sqlite3_finalize(plan);
      // Both checks are needed: an index on the column without file_key could be used and still
      // leave SQLite to sort the ties in a temporary b-tree.
      EXPECT_NE(text.find(std::string("unknown_files_by_") + column), std::string::npos) << text;
      EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << text;
    }
  }
  sqlite3_close(db);

  std::vector<UnknownSighting> found;
  // The length of the key tells what is searched: 32 digits an MD5, which can match several files,
  // 40 digits a SHA-1.
  ASSERT_TRUE(Console().FindUnknown(std::string(32, '1'), found, error)) << error;
  EXPECT_EQ(found.size(), 2u);  // two files share the MD5
  ASSERT_TRUE(Console().FindUnknown(std::string(40, 'c'), found, error)) << error;
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].md5, std::string(32, '4'));
}

// A verdict is exactly one list entry afterwards, moves the lists version once and is
// audited with what it replaced; one that changes nothing leaves no trace.
TEST_F(ConsoleStoreTest, VerdictsReplaceBothListsAndAreAudited) {
  const std::string hash(40, 'b');
  std::string error;
  std::int64_t added = 0;
  const ListedHash both[] = {{hash, HashList::kBad, "Trojan.Imported", "set"},
                             {hash, HashList::kAllowed, "", "set"}};
  ASSERT_TRUE(session_->Put(both, added, error)) << error;
  auto version = [&] {
    StoreStats stats;
    EXPECT_TRUE(session_->Stats(stats, error)) << error;
    return stats.listsVersion;
  };
  // The name on the bad list, or "-" when it is not there, paired with whether the hash is
  // allowed.
  auto lists = [&] {
    std::vector<HashVerdict> verdicts;
    EXPECT_TRUE(session_->Find(std::span(&hash, 1), verdicts, error)) << error;
    return std::make_pair(verdicts[0].bad ? verdicts[0].name : "-", verdicts[0].allowed);
  };
  struct Step {
    Verdict::Kind kind;
    std::string name;
    std::string oldText;  // empty: nothing changes
    std::pair<std::string, bool> after;
  };
  // Each step starts from what the one before left. At first the hash is on both lists, and the
  // old verdict is recorded as "allowed", since the allow-list wins. The second and fifth steps
  // repeat the verdict already in place.
  const Step steps[] = {
      {Verdict::kBad, "Trojan.Analyst", "allowed", {"Trojan.Analyst", false}},
      {Verdict::kBad, "Trojan.Analyst", "", {"Trojan.Analyst", false}},
      {Verdict::kAllowed, "", "bad:Trojan.Analyst", {"-", true}},
      {Verdict::kNone, "", "allowed", {"-", false}},
      {Verdict::kNone, "", "", {"-", false}},
  };
  std::vector<std::string> audited;
  for (const Step& step : steps) {
    const std::int64_t before = version();
    Verdict verdict, old;
    verdict.kind = step.kind;
    verdict.name = step.name;
    ASSERT_TRUE(Console().SetVerdict(hash, verdict, "alice", 77, old, error)) << error;
    EXPECT_EQ(lists(), step.after);
    // Going from bad to allowed removes one entry and adds another, yet the version moves by 1,
    // not 2.
    EXPECT_EQ(version(), before + (step.oldText.empty() ? 0 : 1));
    // The audit is read newest first, so each expected text goes to the front.
    if (!step.oldText.empty()) audited.insert(audited.begin(), step.oldText);
  }
  std::vector<AuditEntry> entries;
  ASSERT_TRUE(Console().ReadAudit(0, 10, entries, error)) << error;
  ASSERT_EQ(entries.size(), audited.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].oldVerdict, audited[i]);
    EXPECT_EQ(entries[i].tokenName, "alice");
    EXPECT_EQ(entries[i].time, 77);
  }
  // The newest entry is from the fourth step, which cleared the verdict; the fifth wrote none.
  EXPECT_EQ(entries[0].newVerdict, "none");
}

// Follows one token from its making to its removal: MakeToken gives the secret text and the row to
// store, and CheckToken later has to find the row from the text alone.
TEST_F(ConsoleStoreTest, TokensCheckTheWholeSecretAndStopWhenRemoved) {
  std::string error, text, name;
  AdminToken row;
  ASSERT_TRUE(MakeToken("alice", 5, text, row, error)) << error;
  ASSERT_TRUE(Console().AddToken(row, error)) << error;
  EXPECT_FALSE(Console().AddToken(row, error));
  EXPECT_EQ(error, "exists");
  EXPECT_EQ(row.digest.size(), 64u);  // SHA-256, not the token
  EXPECT_NE(row.digest, text);

  bool valid = false;
  std::string altered = text;
  // Only the last character differs, and it differs whatever it was: '0' becomes '1', anything
  // else '0'. A check of just the beginning would let this text pass.
  altered.back() = altered.back() == '0' ? '1' : '0';
  for (const auto& [candidate, want] :
       std::initializer_list<std::pair<std::string, bool>>{{text, true},
                                                           {altered, false},
                                                           {text.substr(0, 63), false},
                                                           {std::string(64, 'G'), false},
                                                           {"", false}}) {
    // A refused token is not an error: the call still succeeds, and the answer is in valid.
    ASSERT_TRUE(CheckToken(Console(), candidate, valid, name, error)) << error;
    EXPECT_EQ(valid, want) << candidate;
  }
  // The valid text came first, so the refused ones after it must have left the name alone.
  EXPECT_EQ(name, "alice");
  bool removed = false;
  ASSERT_TRUE(Console().RemoveToken("alice", removed, error)) << error;
  EXPECT_TRUE(removed);
  ASSERT_TRUE(CheckToken(Console(), text, valid, name, error)) << error;
  EXPECT_FALSE(valid);

  for (const auto& [candidate, want] :
       std::initializer_list<std::pair<const char*, bool>>{{"alice", true},
                                                           {"ops-team_2.x", true},
                                                           {"", false},
                                                           {"two words", false},
                                                           {"<script>", false}}) {
    EXPECT_EQ(IsValidTokenName(candidate), want) << candidate;
  }
}

}  // namespace
}  // namespace velmora::service
