// The SQLite engine and the lookup over it; the PostgreSQL engine runs the same lookups in
// the integration test against a real server.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "service/hashes.h"
#include "service/import.h"
#include "service/lookup.h"
#include "service/sqlite_store.h"
#include "service/store.h"

namespace velmora::service {
namespace {

// Each value is one hexadecimal digit repeated, 32 times for an MD5 and 40 times for a SHA-1, so
// they are well formed and all differ. SetUp lists four of them; kSha1Other and kMd5Other stay off
// both lists and stand for unknown files.
const std::string kMd5Bad(32, 'a');
const std::string kSha1Bad(40, 'b');
const std::string kSha1Both(40, 'c');
const std::string kMd5Allowed(32, 'd');
const std::string kSha1Other(40, 'e');
const std::string kMd5Other(32, 'f');

// Gives each test its own database file, already holding five list entries. Expected counts in the
// tests, such as three bad and two allowed hashes, rest on the entries in SetUp and must change
// with them.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("lookupd_store_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown may have left a database here; its rows would make Put
    // report fewer than five new entries.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    store_ = MakeSqliteStore((dir_ / "db.sqlite").string());
    std::string error;
    session_ = store_->Open(error);
    ASSERT_TRUE(session_) << error;
    // kSha1Both is in here twice, once per list. An entry is identified by hash and list together,
    // so the second adds a row instead of replacing the first, and the count below is 5, not 4.
    const ListedHash entries[] = {
        {kMd5Bad, HashList::kBad, "Trojan.ByMd5", "test"},
        {kSha1Bad, HashList::kBad, "Trojan.BySha1", "test"},
        {kSha1Both, HashList::kBad, "Trojan.Listed", "test"},
        {kSha1Both, HashList::kAllowed, "", "test"},
        {kMd5Allowed, HashList::kAllowed, "", "test"},
    };
    std::int64_t added = 0;
    ASSERT_TRUE(session_->Put(entries, added, error)) << error;
    EXPECT_EQ(added, 5);
  }
  void TearDown() override {
    // The session closes its hold on the database before the files under it are deleted.
    session_.reset();
    std::filesystem::remove_all(dir_);
  }

  FileQuery File(std::uint32_t number, std::string md5, std::string sha1) {
    FileQuery file;
    file.number = number;
    file.md5 = std::move(md5);
    file.sha1 = std::move(sha1);
    file.company = "Example";
    return file;
  }

  // Members are destroyed in reverse order, so even without TearDown session_ goes before the
  // store_ that opened it.
  std::filesystem::path dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<StoreSession> session_;
};

TEST_F(StoreTest, LookupRules) {
  ParsedUpload upload;
  upload.files = {
      File(1, kMd5Bad, kSha1Other),    // bad by MD5
      File(2, kMd5Bad, kSha1Bad),      // bad by both: the SHA-1's name
      File(3, kMd5Other, kSha1Both),   // bad and allowed: allowed wins
      File(4, kMd5Allowed, kSha1Bad),  // allowed by the other hash
      File(5, kMd5Other, kSha1Other),  // unknown
      File(6, "", ""),                 // no usable hash: nothing
      File(7, kMd5Other, kSha1Bad),    // ambiguous: nothing, not counted
  };
  // Index 6 is file number 7. Its SHA-1 is listed as bad, so without this flag it would be a third
  // finding.
  upload.files[6].ambiguous = true;
  UnknownCounter counter;
  LookupOutcome outcome;
  std::string error;
  ASSERT_TRUE(LookUpFiles(*session_, nullptr, upload, 1000, counter, outcome, error)) << error;
  // Sections follow the order of the upload and appear only for findings; files 3 to 7 leave no
  // trace in the answer.
  EXPECT_EQ(outcome.answer, "[1]\r\nfound=Trojan.ByMd5\r\n[2]\r\nfound=Trojan.BySha1\r\n");
  EXPECT_EQ(outcome.findings, 2u);
  EXPECT_EQ(outcome.found, (std::vector<std::string>{"Trojan.ByMd5", "Trojan.BySha1"}));
  // Only file 5 counts as unknown: 3 and 4 are allowed, 6 has no hash to count by and 7 is
  // ambiguous.
  EXPECT_EQ(outcome.unknown, 1u);
  EXPECT_EQ(counter.Pending(), 1u);
}

// Sightings of one file are merged in two places: 100 and 50 in the counter's memory, then 200
// with the row that the first flush stored.
TEST_F(StoreTest, UnknownCountsMergeAndFlushInOneWrite) {
  UnknownCounter counter;
  std::string error;
  // The times are out of order on purpose: a merge that just took the newest arrival as last seen,
  // or kept the first arrival as first seen, would fail here.
  for (std::int64_t now : {100, 50, 200}) {
    UnknownSighting s;
    s.sha1 = kSha1Other;
    s.md5 = kMd5Other;
    s.size = now;
    s.company = "Company " + std::to_string(now);
    s.firstSeen = s.lastSeen = now;
    s.timesSeen = 1;
    counter.Add({s});
    if (now == 50) {
      ASSERT_TRUE(counter.Flush(*session_, error)) << error;
    }
  }
  // The flush at 50 emptied the counter, so only the sighting at 200 waits.
  EXPECT_EQ(counter.Pending(), 1u);
  ASSERT_TRUE(counter.Flush(*session_, error)) << error;
  EXPECT_EQ(counter.Pending(), 0u);
  UnknownSighting stored;
  ASSERT_TRUE(session_->GetUnknown(kSha1Other, stored, error));
  // Two sightings from the first write plus one from the second. The times are the minimum and the
  // maximum of all three, and the company is that of the latest sighting.
  EXPECT_EQ(stored.timesSeen, 3);
  EXPECT_EQ(stored.firstSeen, 50);
  EXPECT_EQ(stored.lastSeen, 200);
  EXPECT_EQ(stored.company, "Company 200");
  EXPECT_EQ(stored.md5, kMd5Other);
}

// New files beyond the byte budget are shed and counted; a file already pending is still
// counted, and a flush makes room again.
TEST_F(StoreTest, PendingBudgetShedsNewFilesAndCounts) {
  constexpr std::size_t kBudget = 256 * 1024;
  UnknownCounter counter(kBudget);
  std::vector<UnknownSighting> sightings(5000);
  for (std::size_t i = 0; i < sightings.size(); ++i) {
    // Room for 40 digits and the terminator. The index, padded with zeros, gives each file its own
    // SHA-1: 4999 becomes 1387 after 36 zeros.
    char hash[41];
    std::snprintf(hash, sizeof hash, "%040zx", i);
    sightings[i].sha1 = hash;
    // The longest company text that is stored makes each file expensive, so that 5000 of them
    // overrun the budget.
    sightings[i].company = std::string(kMaxStoredText, 'c');
    sightings[i].timesSeen = 1;
  }
  const std::string first = sightings[0].sha1;
  // A temporary copy goes in; the vector itself keeps its 5000 entries for the sums below.
  counter.Add(std::vector<UnknownSighting>(sightings));
  EXPECT_LE(counter.PendingBytes(), kBudget);
  // Staying under the budget would be easy for a counter that dropped nearly everything; this asks
  // for a useful number of files as well.
  EXPECT_GT(counter.Pending(), 100u);
  // All hashes differ, so each file is either pending or dropped, and none disappears uncounted.
  EXPECT_EQ(counter.Pending() + counter.Dropped(), sightings.size());
  const std::size_t pending = counter.Pending();
  UnknownSighting again;
  // The first file was added while the budget was still unused, so it is certain to be pending.
  again.sha1 = first;
  again.timesSeen = 1;
  counter.Add({again});
  EXPECT_EQ(counter.Pending(), pending);
  EXPECT_EQ(counter.Dropped(), sightings.size() - pending);
  std::string error;
  ASSERT_TRUE(counter.Flush(*session_, error)) << error;
  EXPECT_EQ(counter.PendingBytes(), 0u);
  UnknownSighting stored;
  ASSERT_TRUE(session_->GetUnknown(first, stored, error));
  // One sighting from the batch and one from `again`, which was merged although the budget was
  // used up.
  EXPECT_EQ(stored.timesSeen, 2);
}

// The table keeps its row limit by evicting the least recently seen files.
TEST_F(StoreTest, TrimUnknownEvictsLeastRecentlySeen) {
  std::vector<UnknownSighting> sightings(10);
  for (std::size_t i = 0; i < sightings.size(); ++i) {
    sightings[i].sha1 = std::string(40, static_cast<char>('0' + i));
    // Times fall from 1000 at index 0 to 991 at index 9, so the rows to keep are indexes 0 to 3,
    // and insertion order alone cannot give the right result.
    sightings[i].firstSeen = sightings[i].lastSeen = 1000 - static_cast<std::int64_t>(i);
    sightings[i].timesSeen = 1;
  }
  std::string error;
  ASSERT_TRUE(session_->CountUnknown(sightings, error)) << error;
  std::int64_t rows = 0, evicted = 0;
  ASSERT_TRUE(session_->TrimUnknown(4, rows, evicted, error)) << error;
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(evicted, 6);
  for (std::size_t i = 0; i < sightings.size(); ++i) {
    UnknownSighting stored;
    // A missing row is not an error: GetUnknown succeeds for an evicted file too, and timesSeen of
    // 0 shows that it is gone.
    ASSERT_TRUE(session_->GetUnknown(sightings[i].sha1, stored, error));
    EXPECT_EQ(stored.timesSeen, i < 4 ? 1 : 0) << i;
  }
  // A table already at its limit loses nothing more.
  ASSERT_TRUE(session_->TrimUnknown(4, rows, evicted, error)) << error;
  EXPECT_EQ(evicted, 0);
}

TEST_F(StoreTest, PutReplacesAndRemoveTakesOneList) {
  std::string error;
  // Starts at -1, so that the 0 below must have been written by Put.
  std::int64_t added = -1;
  // Same hash and list as an entry from SetUp: the row is replaced, and `added` counts new rows
  // only.
  const ListedHash renamed[] = {{kMd5Bad, HashList::kBad, "Trojan.Renamed", "analyst"}};
  ASSERT_TRUE(session_->Put(renamed, added, error));
  EXPECT_EQ(added, 0);
  std::vector<HashVerdict> verdicts;
  const std::string hashes[] = {kMd5Bad, kSha1Both, kMd5Other};
  ASSERT_TRUE(session_->Find(hashes, verdicts, error));
  // Verdicts come in the order of the hashes asked for, with one for an unlisted hash as well.
  EXPECT_EQ(verdicts[0].name, "Trojan.Renamed");
  EXPECT_TRUE(verdicts[1].bad && verdicts[1].allowed);
  EXPECT_FALSE(verdicts[2].bad || verdicts[2].allowed);

  bool removed = false;
  ASSERT_TRUE(session_->Remove(kSha1Both, HashList::kAllowed, removed, error));
  EXPECT_TRUE(removed);
  // Removing an entry that is not there succeeds and reports it through `removed`.
  ASSERT_TRUE(session_->Remove(kSha1Both, HashList::kAllowed, removed, error));
  EXPECT_FALSE(removed);
  ASSERT_TRUE(session_->Find(hashes, verdicts, error));
  EXPECT_TRUE(verdicts[1].bad && !verdicts[1].allowed);
}

TEST_F(StoreTest, MigrationsRunOnceAndANewerSchemaIsRefused) {
  std::string error;
  ASSERT_TRUE(session_->SetStamp("120315-083000", error));
  session_.reset();
  session_ = store_->Open(error);  // a second start keeps the data
  ASSERT_TRUE(session_) << error;
  StoreStats stats;
  ASSERT_TRUE(session_->Stats(stats, error));
  EXPECT_EQ(stats.schemaVersion, kSchemaVersion);
  EXPECT_EQ(stats.badHashes, 3);
  EXPECT_EQ(stats.allowedHashes, 2);
  EXPECT_EQ(stats.stamp, "120315-083000");
  // The session is closed before a second connection writes to the same file.
  session_.reset();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "db.sqlite").c_str(), &db), SQLITE_OK);
  // Version 99 is higher than kSchemaVersion, as if a later program had upgraded the database;
  // Open must then return no session and say why.
  sqlite3_exec(db, "INSERT INTO schema_version VALUES (99)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_FALSE(store_->Open(error));
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

// A list file with one bad row is refused whole.
TEST_F(StoreTest, ListFilesAreCheckedWhole) {
  struct Case {
    std::string text;
    bool ok;
    std::size_t rows;
  };
  // The first case shows that CRLF endings and an empty line are accepted. In the third a valid
  // row comes before the bad one, and still no entry may be returned. The others have a control
  // character in the name, an empty name, a missing field, an empty source and an unknown header.
  const Case cases[] = {
      {"hash,name,source\n" + kMd5Other + ",Trojan.X,set\r\n\n" + kSha1Other + ",Y,set\n", true, 2},
      {"hash,source\n" + kMd5Other + ",set\n", true, 1},
      {"hash,name,source\n" + kMd5Other + ",Trojan.X,set\nxyz,Trojan.Y,set\n", false, 0},
      {"hash,name,source\n" + kMd5Other + ",Bad\tName,set\n", false, 0},
      {"hash,name,source\n" + kMd5Other + ",,set\n", false, 0},
      {"hash,name,source\n" + kMd5Other + ",Trojan.X\n", false, 0},
      {"hash,source\n" + kMd5Other + ",\n", false, 0},
      {"md5,name\n", false, 0},
  };
  for (const Case& c : cases) {
    const std::string path = (dir_ / "list.csv").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is read; opening it also truncates the file of the previous case.
    std::ofstream(path) << c.text;
    std::vector<ListedHash> entries;
    std::string error;
    EXPECT_EQ(ReadListFile(path, entries, error), c.ok) << c.text;
    EXPECT_EQ(entries.size(), c.rows) << c.text;
    if (!c.ok) {
      EXPECT_NE(error.find("list.csv:"), std::string::npos) << error;
    }
  }
}

TEST(Hashes, FormsTheServiceTakes) {
  EXPECT_EQ(NormalizeAnyHash("0123456789ABCDEF0123456789abcdef"),
            "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(NormalizeAnyHash(std::string(40, 'F')), std::string(40, 'f'));
  // 39 digits fit neither length; the next line has the right length but a letter beyond f.
  EXPECT_FALSE(NormalizeAnyHash(std::string(39, 'a')));
  EXPECT_FALSE(NormalizeAnyHash(std::string(31, 'a') + "g"));
  EXPECT_FALSE(NormalizeHash(std::string(32, 'a'), HashKind::kSha1));
  EXPECT_TRUE(IsValidMalwareName("Win32/Spy.Amavaldo.U"));
  // An answer is made of lines, so a name with line breaks could add a section of its own to it.
  EXPECT_FALSE(IsValidMalwareName("Evil\r\n[2]\r\nfound=kernel32"));
  EXPECT_FALSE(IsValidMalwareName(""));
  EXPECT_FALSE(IsValidMalwareName("   "));
  EXPECT_TRUE(IsValidMalwareName(" Trojan.X"));
  EXPECT_FALSE(IsValidMalwareName(std::string(260, 'a')));
  EXPECT_FALSE(IsValidMalwareName("Caf\xC3\xA9"));
  EXPECT_TRUE(IsValidStamp("120315-083000"));
  EXPECT_TRUE(IsValidStamp("240229-235959"));
  // In order: 29 February in a year that is no leap year, month 13, a space for the hyphen, hour
  // 24, month and day zero, a time one digit short, and 31 April.
  for (const char* stamp : {"230229-000000", "121315-083000", "120315 083000", "120315-246000",
                            "000000-000000", "120315-08300", "120431-000000"}) {
    EXPECT_FALSE(IsValidStamp(stamp)) << stamp;
  }
}

}  // namespace
}  // namespace velmora::service
