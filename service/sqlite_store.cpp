// The SQLite engine: one database file in WAL mode, so that readers never wait for the
// writer; one connection per session.
#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "service/console_store.h"
#include "service/schema.h"
#include "service/sqlite_statement.h"
#include "service/sqlite_store.h"

namespace velmora::service {

namespace {

class SqliteSession : public StoreSession {
 public:
  explicit SqliteSession(sqlite3* db) : db_(db) {}
  // The Statement members are finalized after this body, so the connection is closed while they
  // still exist. sqlite3_close_v2 allows that: it keeps the connection until its last statement is
  // finalized, where sqlite3_close would refuse with SQLITE_BUSY.
  ~SqliteSession() override {
    console_.reset();  // its statements before the connection
    sqlite3_close_v2(db_);
  }

  ConsoleSession& Console() override {
    if (!console_) console_ = MakeSqliteConsole(db_);
    return *console_;
  }

  // Call after Migrate: SQLite resolves table and column names while preparing, so on a new file
  // these statements would fail before the schema exists. The first failure stops the loop and the
  // session is not usable.
  bool Prepare(std::string& error) {
    const std::string unknownSql =
        "SELECT " + std::string(kUnknownColumns) + " FROM unknown_files WHERE file_key = ?1";
    // The insert and the update of a pair number their parameters alike (?1 to ?4 for a hash, ?1
    // to ?11 for a sighting), so one block of binds serves both. A change to the numbers in one
    // needs the same change in the other.
    const std::pair<Statement*, std::string_view> statements[] = {
        {&find_, "SELECT list, name FROM hash_lists WHERE hash = ?1"},
        {&begin_, "BEGIN"},
        {&commit_, "COMMIT"},
        {&insert_,
         "INSERT INTO hash_lists (hash, list, name, source) VALUES (?1, ?2, ?3, ?4)"
         " ON CONFLICT (hash, list) DO NOTHING"},
        {&update_, "UPDATE hash_lists SET name = ?3, source = ?4 WHERE hash = ?1 AND list = ?2"},
        {&remove_, "DELETE FROM hash_lists WHERE hash = ?1 AND list = ?2"},
        // An insert, and for a file already there the update: the changes tell new rows.
        {&count_,
         "INSERT INTO unknown_files (file_key, sha1, md5, size, company, product, version,"
         " signer, first_seen, last_seen, times_seen)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"
         " ON CONFLICT (file_key) DO NOTHING"},
        {&recount_,
         "UPDATE unknown_files SET times_seen = times_seen + ?11,"
         " first_seen = MIN(first_seen, ?9), last_seen = MAX(last_seen, ?10), size = ?4,"
         " company = ?5, product = ?6, version = ?7, signer = ?8,"
         " sha1 = ?2, md5 = ?3 WHERE file_key = ?1"},
        {&countUnknown_, "SELECT COUNT(*) FROM unknown_files"},
        {&evict_,
         "DELETE FROM unknown_files WHERE file_key IN (SELECT file_key FROM unknown_files"
         " ORDER BY last_seen LIMIT ?1)"},
        {&unknown_, unknownSql},
        {&getSetting_, "SELECT value FROM settings WHERE name = ?1"},
        {&setSetting_,
         "INSERT INTO settings (name, value) VALUES (?1, ?2)"
         " ON CONFLICT (name) DO UPDATE SET value = excluded.value"},
        {&bump_, kSqliteBumpListsVersion},
    };
    for (const auto& [statement, sql] : statements) {
      if (!statement->Prepare(db_, sql)) return Fail(error);
    }
    return true;
  }

  // The view given to `visit` points into SQLite's own memory and ends with the next Step, so a
  // visitor that keeps a hash must copy it. A visitor that returns false ends the read with the
  // error "stopped". `listsVersion` is written only after the commit, so a failed read leaves the
  // caller's value alone.
  bool ReadListedHashes(const std::function<bool(std::string_view hash)>& visit,
                        std::int64_t& listsVersion, std::string& error) override {
    // A read transaction: the version and the rows are of one snapshot (WAL keeps it while
    // writers go on).
    if (!Exec("BEGIN", error)) return false;
    std::int64_t version = 0;
    if (!ReadListsVersion(version, error)) return Rollback(error);
    Statement all;
    if (!all.Prepare(db_, "SELECT hash FROM hash_lists")) return Rollback(error);
    int step;
    while ((step = all.Step()) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(all.Get(), 0);
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(all.Get(), 0));
      if (!visit(std::string_view(text ? reinterpret_cast<const char*>(text) : "", size))) {
        error = "stopped";
        return Rollback(error);
      }
    }
    if (step != SQLITE_DONE) return Rollback(error);
    all.Reset();
    if (!Commit(error)) return false;
    listsVersion = version;
    return true;
  }

  // Each entry tries the insert first. One changed row means the hash was new to that list, and
  // the update is skipped; no changed row means the conflict clause held, and the update replaces
  // name and source. A hash given twice for one list therefore adds 1, and its last name stays.
  // The lists version goes up once for a call, however many entries it has, in the same
  // transaction as the rows.
  bool Put(std::span<const ListedHash> entries, std::int64_t& added, std::string& error) override {
    added = 0;
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    for (const ListedHash& entry : entries) {
      for (Statement* statement : {&insert_, &update_}) {
        statement->Text(1, entry.hash);
        statement->Int(2, static_cast<int>(entry.list));
        statement->Text(3, entry.name);
        statement->Text(4, entry.source);
        const int step = statement->Step();
        statement->Reset();
        if (step != SQLITE_DONE) return Rollback(error);
        if (statement == &insert_ && sqlite3_changes(db_) == 1) {
          ++added;
          break;
        }
      }
    }
    if (!BumpListsVersion()) return Rollback(error);
    return Commit(error);
  }

  // A hash that is not on the list is no error: `removed` is false and the lists version stays, so
  // nobody reloads lists that did not change. `removed` is written only once the delete is
  // committed.
  bool Remove(std::string_view hash, HashList list, bool& removed, std::string& error) override {
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    remove_.Text(1, hash);
    remove_.Int(2, static_cast<int>(list));
    const int step = remove_.Step();
    remove_.Reset();
    if (step != SQLITE_DONE) return Rollback(error);
    const bool gone = sqlite3_changes(db_) > 0;
    if (gone && !BumpListsVersion()) return Rollback(error);
    if (!Commit(error)) return false;
    removed = gone;
    return true;
  }

  // The key is the SHA-1, or the MD5 when there is no SHA-1. A known file is merged: a row seen 3
  // times from 100 to 200, given a sighting of 2 times from 90 to 150, becomes 5 times from 90 to
  // 200. Size, company and the other texts are taken from the new sighting. A file twice in one
  // batch is inserted once and then merged, so it counts as 1 in `inserted`.
  bool CountUnknown(std::span<const UnknownSighting> sightings, std::int64_t& inserted,
                    std::string& error) override {
    inserted = 0;
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    std::int64_t added = 0;
    for (const UnknownSighting& s : sightings) {
      for (Statement* statement : {&count_, &recount_}) {
        statement->Text(1, s.sha1.empty() ? s.md5 : s.sha1);
        statement->Text(2, s.sha1);
        statement->Text(3, s.md5);
        statement->Int(4, s.size);
        statement->Text(5, s.company);
        statement->Text(6, s.product);
        statement->Text(7, s.version);
        statement->Text(8, s.signer);
        statement->Int(9, s.firstSeen);
        statement->Int(10, s.lastSeen);
        statement->Int(11, s.timesSeen);
        const int step = statement->Step();
        statement->Reset();
        if (step != SQLITE_DONE) return Rollback(error);
        if (statement == &count_ && sqlite3_changes(db_) == 1) {
          ++added;
          break;
        }
      }
    }
    if (!Commit(error)) return false;
    inserted = added;
    return true;
  }

  // Deletes the `count` rows with the oldest last_seen. It opens no transaction of its own, so
  // that TrimUnknown can call it inside one; called alone, the DELETE commits by itself.
  bool EvictUnknown(std::int64_t count, std::int64_t& evicted, std::string& error) override {
    evicted = 0;
    evict_.Int(1, count);
    const int step = evict_.Step();
    evict_.Reset();
    if (step != SQLITE_DONE) return Fail(error);
    evicted = sqlite3_changes(db_);
    return true;
  }

  // The count and the eviction share one write transaction, so no other writer can add rows
  // between them. With 1050 rows and a maximum of 1000, the excess is 50, 50 rows are evicted and
  // `rows` becomes 1000.
  bool TrimUnknown(std::size_t maxRows, std::int64_t& rows, std::int64_t& evicted,
                   std::string& error) override {
    evicted = 0;
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    const int counted = countUnknown_.Step();
    const std::int64_t count = counted == SQLITE_ROW ? countUnknown_.ColumnInt(0) : 0;
    countUnknown_.Reset();
    if (counted != SQLITE_ROW) return Rollback(error);
    // The subtraction is signed, as a table below the maximum gives a negative excess. That must
    // not reach EvictUnknown: SQLite takes a negative LIMIT as no limit, and the whole table would
    // go.
    const std::int64_t excess = count - static_cast<std::int64_t>(maxRows);
    if (excess > 0 && !EvictUnknown(excess, evicted, error)) return Rollback(error);
    if (!Commit(error)) return false;
    rows = count - evicted;
    return true;
  }

  // A key without a row is a success with a default sighting; false means that the query itself
  // failed.
  bool GetUnknown(std::string_view key, UnknownSighting& s, std::string& error) override {
    s = UnknownSighting();
    unknown_.Text(1, key);
    const int step = unknown_.Step();
    if (step == SQLITE_ROW) ReadSighting(unknown_, s);
    unknown_.Reset();
    if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail(error);
    return true;
  }

  // A stamp that was never set reads as an empty string and returns true.
  bool GetStamp(std::string& stamp, std::string& error) override {
    stamp.clear();
    getSetting_.Text(1, "stamp");
    const int step = getSetting_.Step();
    if (step == SQLITE_ROW) stamp = getSetting_.ColumnText(0);
    getSetting_.Reset();
    if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail(error);
    return true;
  }

  bool SetStamp(std::string_view stamp, std::string& error) override {
    setSetting_.Text(1, "stamp");
    setSetting_.Text(2, stamp);
    const int step = setSetting_.Step();
    setSetting_.Reset();
    if (step != SQLITE_DONE) return Fail(error);
    return true;
  }

  bool Stats(StoreStats& stats, std::string& error) override {
    stats = StoreStats();
    const std::pair<std::int64_t*, std::string_view> queries[] = {
        {&stats.badHashes, "SELECT COUNT(*) FROM hash_lists WHERE list = 1"},
        {&stats.allowedHashes, "SELECT COUNT(*) FROM hash_lists WHERE list = 2"},
        {&stats.unknownFiles, "SELECT COUNT(*) FROM unknown_files"},
        {&stats.unknownSightings, "SELECT COALESCE(SUM(times_seen), 0) FROM unknown_files"},
        {&stats.schemaVersion, "SELECT MAX(version) FROM schema_version"},
    };
    for (const auto& [value, sql] : queries) {
      Statement query;
      if (!query.Prepare(db_, sql)) return Fail(error);
      if (query.Step() != SQLITE_ROW) return Fail(error);
      *value = query.ColumnInt(0);
    }
    return ReadListsVersion(stats.listsVersion, error) && GetStamp(stats.stamp, error);
  }

  // Without `create`, a file that holds no schema is refused: it is not a database that
  // import made.
  bool Migrate(bool create, std::string& error) {
    // The write lock is taken before the version is read. Of two processes that open a new file
    // together, the second waits, then finds the steps recorded and skips them.
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    if (!create) {
      Statement made;
      if (!made.Prepare(db_,
                        "SELECT 1 FROM sqlite_master WHERE type = 'table'"
                        " AND name = 'schema_version'")) {
        return Rollback(error);
      }
      const int step = made.Step();
      made.Reset();
      if (step != SQLITE_ROW) {
        // The message is set after the rollback, because a failing Exec would write its own text
        // over it.
        Exec("ROLLBACK", error);
        error = "not a database made by import (no schema)";
        return false;
      }
    }
    if (!Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error)) {
      return Rollback(error);
    }
    Statement current;
    if (!current.Prepare(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_version") ||
        current.Step() != SQLITE_ROW) {
      return Rollback(error);
    }
    const std::int64_t version = current.ColumnInt(0);
    current.Reset();
    if (version > kSchemaVersion) {
      Exec("ROLLBACK", error);
      error = "the database has schema version " + std::to_string(version) +
              ", newer than this program's " + std::to_string(kSchemaVersion);
      return false;
    }
    // Runs the steps above the version found: a database at 2 skips 1 and 2 and runs 3. Each step
    // records its own version, and all of them share the one transaction, so a failing step leaves
    // the schema as it was before.
    for (const SchemaStep& step : kSchemaSteps) {
      if (step.version <= version) continue;
      if (!Exec(step.sqlite, error) || !Exec("INSERT INTO schema_version (version) VALUES (" +
                                                 std::to_string(step.version) + ")",
                                             error)) {
        return Rollback(error);
      }
    }
    return Commit(error);
  }

  bool Exec(std::string_view sql, std::string& error) {
    const std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
  }

 private:
  // Within a transaction when `listsVersion` is given: the version and the rows of one read.
  bool FindRows(std::span<const std::string> hashes, std::vector<HashVerdict>& verdicts,
                std::int64_t* listsVersion, std::string& error) override {
    verdicts.assign(hashes.size(), HashVerdict());
    // One read transaction for the batch: each statement on its own would take and drop the
    // file locks again.
    const bool batch = hashes.size() + (listsVersion ? 1 : 0) > 1;
    if (batch && !Step(begin_, error)) return false;
    if (listsVersion && !ReadListsVersion(*listsVersion, error)) {
      return batch ? Rollback(error) : false;
    }
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      find_.Text(1, hashes[i]);
      int step;
      // A hash can be on both lists, which gives two rows and sets both flags; the caller decides
      // which one wins. The name comes from the row of the bad list.
      while ((step = find_.Step()) == SQLITE_ROW) {
        if (find_.ColumnInt(0) == static_cast<int>(HashList::kAllowed)) {
          verdicts[i].allowed = true;
        } else {
          verdicts[i].bad = true;
          verdicts[i].name = find_.ColumnText(1);
        }
      }
      find_.Reset();
      if (step != SQLITE_DONE) {
        // Fail comes first because Rollback fills only an empty `error`, and the caller's string
        // may still hold older text.
        Fail(error);
        return batch ? Rollback(error) : false;
      }
    }
    if (!batch || Step(commit_, error)) return true;
    return Rollback(error);
  }

  // One step of a statement that gives no rows, prepared once (BEGIN and COMMIT of every
  // lookup would otherwise be parsed again each time).
  bool Step(Statement& statement, std::string& error) {
    const int step = statement.Step();
    statement.Reset();
    if (step == SQLITE_DONE) return true;
    return Fail(error);
  }

  // A missing row gives version 0. The text has to be read before the reset, which ends the row.
  bool ReadListsVersion(std::int64_t& version, std::string& error) {
    getSetting_.Text(1, kListsVersionSetting);
    const int step = getSetting_.Step();
    version = step == SQLITE_ROW ? ParseListsVersion(getSetting_.ColumnText(0)) : 0;
    getSetting_.Reset();
    if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail(error);
    return true;
  }

  // Inside the caller's write transaction.
  bool BumpListsVersion() {
    const int step = bump_.Step();
    bump_.Reset();
    return step == SQLITE_DONE;
  }

  bool Fail(std::string& error) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  // The message is taken before ROLLBACK runs, as that replaces the connection's last error. Its
  // own failure is ignored: after some errors, such as a full disk, SQLite has already rolled back
  // and reports that no transaction is active. It returns false so that callers can return it
  // directly.
  bool Rollback(std::string& error) {
    if (error.empty()) error = sqlite3_errmsg(db_);
    std::string ignored;
    Exec("ROLLBACK", ignored);
    return false;
  }
  // A COMMIT that fails, for example because the file is busy, can leave the transaction open, and
  // the next BEGIN would then fail. The rollback clears it.
  bool Commit(std::string& error) {
    if (Exec("COMMIT", error)) return true;
    return Rollback(error);
  }

  sqlite3* db_;
  std::unique_ptr<ConsoleSession> console_;
  Statement find_, insert_, update_, remove_, count_, unknown_, getSetting_, setSetting_, bump_;
  Statement countUnknown_, evict_, recount_;
  Statement begin_, commit_;
};

class SqliteStore : public Store {
 public:
  SqliteStore(std::string path, StoreOptions options)
      : path_(std::move(path)), options_(std::move(options)) {}

  std::unique_ptr<StoreSession> Open(std::string& error) override {
    if (options_.create && !CreateFile(error)) return nullptr;
    sqlite3* db = nullptr;
    // Never SQLITE_OPEN_CREATE: a missing file is made above, with its mode, or refused.
    const int opened =
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The session takes the handle before the result is checked, since SQLite usually gives one
    // even when opening fails. Every return below then closes it, and `db` is still valid for the
    // error message.
    auto session = std::make_unique<SqliteSession>(db);
    if (opened != SQLITE_OK) {
      struct stat info {};
      if (stat(path_.c_str(), &info) != 0 && errno == ENOENT) {
        error = NoDatabaseMessage(path_);
      } else {
        error = path_ + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
      }
      return nullptr;
    }
    sqlite3_busy_timeout(db, 10000);
    // WAL: readers and the one writer do not block each other. NORMAL synchronisation is
    // durable across a crash of the service (not of the machine), which the counts allow.
    if (!session->Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                       " PRAGMA mmap_size = 4294967296; PRAGMA cache_size = -65536",
                       error) ||
        !session->Migrate(options_.create, error) || !session->Prepare(error)) {
      error = path_ + ": " + error;
      return nullptr;
    }
    RememberFile();
    return session;
  }

  // Open connections go on using the old file after its path is deleted or replaced, and their
  // queries show no error. Comparing device and inode of the path with those remembered finds this
  // out. Before the first successful Open there is nothing to compare, and the check passes.
  bool CheckFile(std::string& error) override {
    struct stat info {};
    std::lock_guard lock(mutex_);
    if (!known_) return true;
    if (stat(path_.c_str(), &info) != 0) {
      error = "the database file " + path_ + " is gone: " + std::strerror(errno);
      return false;
    }
    if (info.st_dev != device_ || info.st_ino != inode_) {
      error = "the database file " + path_ + " was replaced after it was opened";
      return false;
    }
    return true;
  }

 private:
  // The file that the first session opened: the one that every later check compares with.
  void RememberFile() {
    struct stat info {};
    std::lock_guard lock(mutex_);
    if (known_ || stat(path_.c_str(), &info) != 0) return;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    known_ = true;
  }

  // A new file gets mode 0600 (0640 with a group) before SQLite sees it; SQLite gives its
  // -wal and -shm files the same mode.
  bool CreateFile(std::string& error) {
    gid_t group = static_cast<gid_t>(-1);
    if (!options_.group.empty()) {
      const struct group* entry = getgrnam(options_.group.c_str());
      if (!entry) {
        error = "no group " + options_.group;
        return false;
      }
      group = entry->gr_gid;
    }
    // O_EXCL lets exactly one process create the file. Where it exists already, that counts as
    // success, and its mode and group stay as they are.
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        options_.group.empty() ? 0600 : 0640);
    if (fd < 0) {
      if (errno == EEXIST) return true;
      error = "cannot create " + path_ + ": " + std::strerror(errno);
      return false;
    }
    bool ok = true;
    // The umask may have taken the group's read bit from the mode given to open (077 turns 0640
    // into 0600), so fchmod sets it again.
    if (group != static_cast<gid_t>(-1) &&
        (fchown(fd, static_cast<uid_t>(-1), group) != 0 || fchmod(fd, 0640) != 0)) {
      error = "cannot give " + path_ + " to group " + options_.group + ": " + std::strerror(errno);
      ok = false;
    }
    close(fd);
    // A file left behind with the wrong group would pass as an existing one at the next Open, so
    // it is removed.
    if (!ok) unlink(path_.c_str());
    return ok;
  }

  std::string path_;
  StoreOptions options_;
  std::mutex mutex_;
  bool known_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace

std::unique_ptr<Store> MakeSqliteStore(std::string path, const StoreOptions& options) {
  // Without memory statistics every SQLite allocation takes one process-wide mutex, which the
  // worker threads then queue on. The setting must come before SQLite starts; later calls
  // change nothing.
  static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)configured;
  return std::make_unique<SqliteStore>(std::move(path), options);
}

}  // namespace velmora::service
