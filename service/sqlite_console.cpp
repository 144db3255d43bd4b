// The console's queries on SQLite, on the connection of the session that owns them.
#include <string>
#include <utility>

#include "service/console_store.h"
#include "service/schema.h"
#include "service/sqlite_statement.h"

namespace velmora::service {

namespace {

// Runs each console query as prepared SQL on one borrowed SQLite connection and copies the rows
// into the caller's structures. AddActivity, ReadActivity and SetVerdict wrap their work in an
// explicit transaction, and their failures after BEGIN leave through Rollback. The other methods
// open none, which is why SetVerdict can call GetVerdict inside its own. Errors are read back from
// the connection, so the text has to be fetched before another SQLite call replaces it. The
// connection and the cached token statement are shared state, and nothing here locks them.
class SqliteConsole : public ConsoleSession {
 public:
  explicit SqliteConsole(sqlite3* db) : db_(db) {}

  // Adds a batch of counts to the stored ones, all or nothing. The figures are increments: an hour
  // stored with 10 lookups and sent again with 5 ends at 15, so a batch already committed must not
  // be sent twice.
  bool AddActivity(std::span<const ActivityHour> hours, std::span<const DetectionHour> detections,
                   std::int64_t pruneBefore, std::string& error) override {
    // IMMEDIATE takes the write lock at once, so a busy database shows up here, before any work,
    // and not halfway through the batch.
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    Statement hour, detection, pruneHours, pruneDetections;
    if (!hour.Prepare(db_,
                      "INSERT INTO activity_hours (hour, lookups, findings, unknown_files)"
                      " VALUES (?1, ?2, ?3, ?4) ON CONFLICT (hour) DO UPDATE SET"
                      " lookups = lookups + excluded.lookups,"
                      " findings = findings + excluded.findings,"
                      " unknown_files = unknown_files + excluded.unknown_files") ||
        !detection.Prepare(db_,
                           "INSERT INTO detection_hours (hour, name, findings) VALUES (?1, ?2, ?3)"
                           " ON CONFLICT (hour, name) DO UPDATE SET"
                           " findings = findings + excluded.findings") ||
        !pruneHours.Prepare(db_, "DELETE FROM activity_hours WHERE hour < ?1") ||
        !pruneDetections.Prepare(db_, "DELETE FROM detection_hours WHERE hour < ?1")) {
      return Rollback(error);
    }
    for (const ActivityHour& h : hours) {
      hour.Int(1, h.hour);
      hour.Int(2, h.lookups);
      hour.Int(3, h.findings);
      hour.Int(4, h.unknownFiles);
      if (!Done(hour)) return Rollback(error);
    }
    for (const DetectionHour& d : detections) {
      detection.Int(1, d.hour);
      detection.Text(2, d.name);
      detection.Int(3, d.findings);
      if (!Done(detection)) return Rollback(error);
    }
    // Pruning runs after the inserts, so rows of this batch that are too old go as well. The bound
    // is exclusive: with pruneBefore 100, hour 99 is deleted and hour 100 stays. Empty spans still
    // get this far and prune.
    for (Statement* prune : {&pruneHours, &pruneDetections}) {
      prune->Int(1, pruneBefore);
      if (!Done(*prune)) return Rollback(error);
    }
    return Commit(error);
  }

  // Hours without a row are left out, not filled with zeros. On failure the vectors may hold the
  // rows read so far, so use them only when the result is true.
  bool ReadActivity(std::int64_t fromHour, std::size_t top, std::vector<ActivityHour>& hours,
                    std::vector<DetectionTotal>& names, std::string& error) override {
    hours.clear();
    names.clear();
    // One read transaction: the figures and the names are of one moment.
    if (!Exec("BEGIN", error)) return false;
    Statement hourRows, nameRows;
    if (!hourRows.Prepare(db_,
                          "SELECT hour, lookups, findings, unknown_files FROM activity_hours"
                          " WHERE hour >= ?1 ORDER BY hour") ||
        !nameRows.Prepare(db_,
                          "SELECT name, SUM(findings) AS total FROM detection_hours"
                          " WHERE hour >= ?1 GROUP BY name ORDER BY total DESC, name LIMIT ?2")) {
      return Rollback(error);
    }
    hourRows.Int(1, fromHour);
    int step;
    while ((step = hourRows.Step()) == SQLITE_ROW) {
      hours.push_back({hourRows.ColumnInt(0), hourRows.ColumnInt(1), hourRows.ColumnInt(2),
                       hourRows.ColumnInt(3)});
    }
    if (step != SQLITE_DONE) return Rollback(error);
    // Names are totalled over the same range as the hours, largest first. Equal totals are ordered
    // by name, so the cut at `top` falls in the same place each time.
    nameRows.Int(1, fromHour);
    nameRows.Int(2, static_cast<std::int64_t>(top));
    while ((step = nameRows.Step()) == SQLITE_ROW) {
      names.push_back({nameRows.ColumnText(0), nameRows.ColumnInt(1)});
    }
    if (step != SQLITE_DONE) return Rollback(error);
    return Commit(error);
  }

  // Returns one page: limit 50 with offset 100 skips 100 rows and reads up to 50. Past the last
  // row the page is empty and the call still succeeds.
  bool ListUnknown(const UnknownPageQuery& query, std::vector<UnknownSighting>& page,
                   std::string& error) override {
    page.clear();
    // A column name or a direction can't be a bound parameter, so both go into the SQL text.
    // UnknownOrderColumn must therefore yield nothing but a column name of unknown_files.
    const std::string_view column = UnknownOrderColumn(query.order);
    const char* direction = query.descending ? " DESC" : " ASC";
    // The ORDER BY is the index's columns in one direction: SQLite walks the index.
    const std::string sql = "SELECT " + std::string(kUnknownColumns) +
                            " FROM unknown_files ORDER BY " + std::string(column) + direction +
                            ", file_key" + direction + " LIMIT ?1 OFFSET ?2";
    Statement rows;
    if (!rows.Prepare(db_, sql)) return Fail(error);
    rows.Int(1, query.limit);
    rows.Int(2, query.offset);
    int step;
    while ((step = rows.Step()) == SQLITE_ROW) ReadSighting(rows, page.emplace_back());
    if (step != SQLITE_DONE) return Fail(error);
    return true;
  }

  // May find several rows, since files with different keys can share an MD5. The most often seen
  // come first, at most 100 of them; no match is an empty result, not an error.
  bool FindUnknown(std::string_view hash, std::vector<UnknownSighting>& found,
                   std::string& error) override {
    found.clear();
    // A file's key is its SHA-1, or its MD5 when it was sent without one.
    Statement rows;
    if (!rows.Prepare(db_, "SELECT " + std::string(kUnknownColumns) +
                               " FROM unknown_files WHERE file_key = ?1 OR md5 = ?1"
                               " ORDER BY times_seen DESC, file_key LIMIT 100")) {
      return Fail(error);
    }
    rows.Text(1, hash);
    int step;
    while ((step = rows.Step()) == SQLITE_ROW) ReadSighting(rows, found.emplace_back());
    if (step != SQLITE_DONE) return Fail(error);
    return true;
  }

  // Builds the answer in a local, so `verdict` is untouched on failure. A hash without rows gives
  // a default Verdict.
  bool GetVerdict(std::string_view hash, Verdict& verdict, std::string& error) override {
    Statement rows;
    if (!rows.Prepare(db_, "SELECT list, name, source FROM hash_lists WHERE hash = ?1")) {
      return Fail(error);
    }
    rows.Text(1, hash);
    Verdict read;
    int step;
    while ((step = rows.Step()) == SQLITE_ROW) {
      // The allow-list wins, as in a lookup.
      if (rows.ColumnInt(0) == static_cast<int>(HashList::kAllowed)) {
        read.kind = Verdict::kAllowed;
        // A bad row read earlier may have left its name here. If the allowed row comes first
        // instead, the branch below no longer matches and the bad row is ignored.
        read.name.clear();
        read.source = rows.ColumnText(2);
      } else if (read.kind == Verdict::kNone) {
        read.kind = Verdict::kBad;
        read.name = rows.ColumnText(1);
        read.source = rows.ColumnText(2);
      }
    }
    if (step != SQLITE_DONE) return Fail(error);
    verdict = std::move(read);
    return true;
  }

  // Replaces the verdict of a hash and reports the previous one in `old`, which is set only once
  // the commit has succeeded. The list change, the version bump and the audit entry share one
  // transaction, so none is stored without the others.
  bool SetVerdict(std::string_view hash, const Verdict& verdict, std::string_view tokenName,
                  std::int64_t now, Verdict& old, std::string& error) override {
    // The write lock is taken before the old verdict is read, so no other connection can change
    // the hash between that read and the update.
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    Verdict before;
    if (!GetVerdict(hash, before, error)) return Rollback(error);
    // Also a hash on both lists (an import can leave one so) is made one verdict.
    Statement lists;
    if (!lists.Prepare(db_, "SELECT COUNT(*) FROM hash_lists WHERE hash = ?1")) {
      return Rollback(error);
    }
    lists.Text(1, hash);
    if (lists.Step() != SQLITE_ROW) return Rollback(error);
    const std::int64_t rows = lists.ColumnInt(0);
    // The count stopped on its row, so the statement is still reading. The value is taken first
    // because a reset invalidates the columns.
    lists.Reset();
    // Compares the row count too: a hash on both lists reads as allowed, but its 2 rows differ
    // from the expected 1, so setting it to allowed still rewrites it. When nothing changes,
    // neither the version nor the audit log is touched. A different source alone doesn't count as
    // a change.
    const bool same = before.kind == verdict.kind && before.name == verdict.name &&
                      rows == (verdict.kind == Verdict::kNone ? 0 : 1);
    if (!same) {
      Statement remove, insert;
      if (!remove.Prepare(db_, "DELETE FROM hash_lists WHERE hash = ?1") ||
          !insert.Prepare(db_,
                          "INSERT INTO hash_lists (hash, list, name, source)"
                          " VALUES (?1, ?2, ?3, 'analyst')")) {
        return Rollback(error);
      }
      // Removes the hash from both lists first, so at most one row remains. For kNone the delete
      // is the whole change.
      remove.Text(1, hash);
      if (!Done(remove)) return Rollback(error);
      const std::string name = verdict.kind == Verdict::kBad ? verdict.name : std::string();
      if (verdict.kind != Verdict::kNone) {
        insert.Text(1, hash);
        insert.Int(2, static_cast<int>(verdict.kind == Verdict::kBad ? HashList::kBad
                                                                     : HashList::kAllowed));
        insert.Text(3, name);
        if (!Done(insert)) return Rollback(error);
      }
      Statement bump, audit;
      if (!bump.Prepare(db_, kSqliteBumpListsVersion) ||
          !audit.Prepare(db_,
                         "INSERT INTO audit_log (time, token_name, action, hash, old_verdict,"
                         " new_verdict) VALUES (?1, ?2, 'verdict', ?3, ?4, ?5)")) {
        return Rollback(error);
      }
      if (!Done(bump)) return Rollback(error);
      const std::string oldText = AuditText(before), newText = AuditText(verdict);
      audit.Int(1, now);
      audit.Text(2, tokenName);
      audit.Text(3, hash);
      audit.Text(4, oldText);
      audit.Text(5, newText);
      if (!Done(audit)) return Rollback(error);
    }
    if (!Commit(error)) return false;
    old = std::move(before);
    return true;
  }

  // Newest entries first. Offsets count from the newest, so an entry added between two calls
  // shifts the rest down by one, and the last row of one page can reappear on the next.
  bool ReadAudit(std::int64_t offset, std::int64_t limit, std::vector<AuditEntry>& entries,
                 std::string& error) override {
    entries.clear();
    Statement rows;
    if (!rows.Prepare(db_,
                      "SELECT id, time, token_name, action, hash, old_verdict, new_verdict"
                      " FROM audit_log ORDER BY id DESC LIMIT ?1 OFFSET ?2")) {
      return Fail(error);
    }
    rows.Int(1, limit);
    rows.Int(2, offset);
    int step;
    while ((step = rows.Step()) == SQLITE_ROW) {
      entries.push_back({rows.ColumnInt(0), rows.ColumnInt(1), rows.ColumnText(2),
                         rows.ColumnText(3), rows.ColumnText(4), rows.ColumnText(5),
                         rows.ColumnText(6)});
    }
    if (step != SQLITE_DONE) return Fail(error);
    return true;
  }

  bool AddToken(const AdminToken& token, std::string& error) override {
    Statement insert;
    if (!insert.Prepare(db_,
                        "INSERT INTO admin_tokens (token_id, name, salt, digest, created)"
                        " VALUES (?1, ?2, ?3, ?4, ?5)")) {
      return Fail(error);
    }
    insert.Text(1, token.id);
    insert.Text(2, token.name);
    insert.Text(3, token.salt);
    insert.Text(4, token.digest);
    insert.Int(5, token.created);
    const int step = insert.Step();
    if (step == SQLITE_DONE) return true;
    // The low byte of an extended code is the primary one: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
    // 19, SQLITE_CONSTRAINT. Any constraint failure thus becomes the fixed text "exists", which
    // callers can tell from a database message.
    if ((sqlite3_extended_errcode(db_) & 0xff) == SQLITE_CONSTRAINT) {
      error = "exists";
      return false;
    }
    return Fail(error);
  }

  // Leaves salt and digest unread, so these entries serve for display and not for checking a
  // token.
  bool ListTokens(std::vector<AdminToken>& tokens, std::string& error) override {
    tokens.clear();
    Statement rows;
    if (!rows.Prepare(db_, "SELECT token_id, name, created FROM admin_tokens ORDER BY name")) {
      return Fail(error);
    }
    int step;
    while ((step = rows.Step()) == SQLITE_ROW) {
      AdminToken& token = tokens.emplace_back();
      token.id = rows.ColumnText(0);
      token.name = rows.ColumnText(1);
      token.created = rows.ColumnInt(2);
    }
    if (step != SQLITE_DONE) return Fail(error);
    return true;
  }

  // An unknown name is a success with `removed` false.
  bool RemoveToken(std::string_view name, bool& removed, std::string& error) override {
    Statement remove;
    if (!remove.Prepare(db_, "DELETE FROM admin_tokens WHERE name = ?1")) return Fail(error);
    remove.Text(1, name);
    if (!Done(remove)) return Fail(error);
    removed = sqlite3_changes(db_) > 0;
    return true;
  }

  // An unknown id returns true with `found` false and leaves `token` as it was. `found` means
  // something only when the call returns true.
  bool FindToken(std::string_view id, AdminToken& token, bool& found, std::string& error) override {
    // Prepared on the first call and kept for later ones. A failed prepare is tried again next
    // time.
    if (!findToken_.Get() &&
        !findToken_.Prepare(db_,
                            "SELECT token_id, name, salt, digest, created FROM admin_tokens"
                            " WHERE token_id = ?1")) {
      return Fail(error);
    }
    findToken_.Text(1, id);
    const int step = findToken_.Step();
    found = step == SQLITE_ROW;
    if (found) {
      token.id = findToken_.ColumnText(0);
      token.name = findToken_.ColumnText(1);
      token.salt = findToken_.ColumnText(2);
      token.digest = findToken_.ColumnText(3);
      token.created = findToken_.ColumnInt(4);
    }
    // Done on every outcome, after the columns are copied: a kept statement left on its row would
    // hold its read open and refuse the next bind.
    findToken_.Reset();
    if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail(error);
    return true;
  }

  bool Info(DatabaseInfo& info, std::string& error) override {
    info = DatabaseInfo();
    info.engine = "sqlite";
    const std::pair<std::int64_t*, std::string_view> queries[] = {
        {&info.sizeBytes,
         "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()"},
        {&info.unknownFiles, "SELECT COUNT(*) FROM unknown_files"},
    };
    for (const auto& [value, sql] : queries) {
      Statement query;
      if (!query.Prepare(db_, sql) || query.Step() != SQLITE_ROW) return Fail(error);
      *value = query.ColumnInt(0);
    }
    Statement version;
    if (!version.Prepare(db_, "SELECT value FROM settings WHERE name = 'lists_version'")) {
      return Fail(error);
    }
    const int step = version.Step();
    // Without a settings row, listsVersion keeps its default and the call still succeeds.
    if (step == SQLITE_ROW) info.listsVersion = ParseListsVersion(version.ColumnText(0));
    if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail(error);
    return true;
  }

 private:
  // Runs a statement that returns no rows and resets it, so loops can bind and run it again. A
  // result row would count as failure.
  bool Done(Statement& statement) {
    const int step = statement.Step();
    statement.Reset();
    return step == SQLITE_DONE;
  }
  bool Exec(const char* sql, std::string& error) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    return Fail(error);
  }
  bool Fail(std::string& error) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  // Takes the message before ROLLBACK can replace it, and keeps a text already set, such as the
  // one from GetVerdict or a failed COMMIT.
  bool Rollback(std::string& error) {
    if (error.empty()) error = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  // A COMMIT that fails, for instance on a busy database, can leave the transaction open, and the
  // next BEGIN would then fail. Hence the rollback.
  bool Commit(std::string& error) {
    if (Exec("COMMIT", error)) return true;
    return Rollback(error);
  }

  // Borrowed and never closed here; it must outlive this object and its kept statement.
  sqlite3* db_;
  Statement findToken_;
};

}  // namespace

std::unique_ptr<ConsoleSession> MakeSqliteConsole(sqlite3* db) {
  return std::make_unique<SqliteConsole>(db);
}

}  // namespace velmora::service
