// The console's queries on PostgreSQL, on the connection of the session that owns them.
// Batches of hourly counts travel as arrays and are expanded with unnest: one round trip.
#include <string>
#include <utility>
#include <vector>

#include "service/console_store.h"
#include "service/postgres_result.h"
#include "service/schema.h"

namespace velmora::service {

namespace {

// Runs the console's operations as blocking calls on a connection it borrows and does not close.
// Methods that open a transaction also end it, so they must not be called inside another one:
// their COMMIT would end that too. GetVerdict sends no BEGIN, which lets SetVerdict use it within
// its own transaction.
class PostgresConsole : public ConsoleSession {
 public:
  explicit PostgresConsole(PGconn* connection) : connection_(connection) {}

  // Adds a batch to the stored hours and prunes old ones in one transaction, so a failed statement
  // leaves neither table changed. An hour may occur only once in hours, and an hour and name pair
  // only once in detections: PostgreSQL refuses an ON CONFLICT update that touches one row twice.
  bool AddActivity(std::span<const ActivityHour> hours, std::span<const DetectionHour> detections,
                   std::int64_t pruneBefore, std::string& error) override {
    // One vector per column: element i of each array forms row i, so the vectors must grow in
    // step.
    std::vector<std::string> hour, lookups, findings, unknown, dHour, dName, dFindings;
    for (const ActivityHour& h : hours) {
      hour.push_back(std::to_string(h.hour));
      lookups.push_back(std::to_string(h.lookups));
      findings.push_back(std::to_string(h.findings));
      unknown.push_back(std::to_string(h.unknownFiles));
    }
    for (const DetectionHour& d : detections) {
      dHour.push_back(std::to_string(d.hour));
      dName.push_back(d.name);
      dFindings.push_back(std::to_string(d.findings));
    }
    if (!Exec("BEGIN", error)) return false;
    // The excluded row is the one offered for insertion: a stored 10 lookups and a batch of 4 give
    // 14. Empty arrays expand to no rows, so an empty batch still succeeds and goes on to prune.
    Result added(Query(
        "INSERT INTO activity_hours (hour, lookups, findings, unknown_files)"
        " SELECT * FROM unnest($1::bigint[], $2::bigint[], $3::bigint[], $4::bigint[])"
        " ON CONFLICT (hour) DO UPDATE SET lookups = activity_hours.lookups + excluded.lookups,"
        " findings = activity_hours.findings + excluded.findings,"
        " unknown_files = activity_hours.unknown_files + excluded.unknown_files",
        {ArrayLiteral(hour), ArrayLiteral(lookups), ArrayLiteral(findings),
         ArrayLiteral(unknown)}));
    if (!added.Ok()) return Rollback(error);
    Result names(
        Query("INSERT INTO detection_hours (hour, name, findings)"
              " SELECT * FROM unnest($1::bigint[], $2::text[], $3::bigint[])"
              " ON CONFLICT (hour, name) DO UPDATE SET"
              " findings = detection_hours.findings + excluded.findings",
              {ArrayLiteral(dHour), ArrayLiteral(dName), ArrayLiteral(dFindings)}));
    if (!names.Ok()) return Rollback(error);
    const std::string before = std::to_string(pruneBefore);
    // The cutoff is exclusive: the hour equal to pruneBefore stays.
    Result pruneHours(Query("DELETE FROM activity_hours WHERE hour < $1", {before}));
    Result pruneNames(Query("DELETE FROM detection_hours WHERE hour < $1", {before}));
    if (!pruneHours.Ok() || !pruneNames.Ok()) return Rollback(error);
    // PostgreSQL answers COMMIT in an aborted transaction with a rollback but no error status, so
    // each statement has to be checked before this point.
    return Exec("COMMIT", error) || Rollback(error);
  }

  bool ReadActivity(std::int64_t fromHour, std::size_t top, std::vector<ActivityHour>& hours,
                    std::vector<DetectionTotal>& names, std::string& error) override {
    hours.clear();
    names.clear();
    const std::string from = std::to_string(fromHour);
    // Both queries read one snapshot. Without it, a batch committed between them would show in the
    // names but not in the hours.
    if (!Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error)) return false;
    Result hourRows(
        Query("SELECT hour, lookups, findings, unknown_files FROM activity_hours WHERE hour >= $1"
              " ORDER BY hour",
              {from}));
    Result nameRows(
        Query("SELECT name, SUM(findings) AS total FROM detection_hours WHERE hour >= $1"
              " GROUP BY name ORDER BY total DESC, name LIMIT $2",
              {from, std::to_string(top)}));
    if (!hourRows.Ok() || !nameRows.Ok()) return Rollback(error);
    // The vectors are filled only after both queries succeeded, so a failed query leaves them
    // empty.
    for (int row = 0; row < hourRows.Rows(); ++row) {
      hours.push_back(
          {hourRows.Int(row, 0), hourRows.Int(row, 1), hourRows.Int(row, 2), hourRows.Int(row, 3)});
    }
    for (int row = 0; row < nameRows.Rows(); ++row) {
      names.push_back({nameRows.Text(row, 0), nameRows.Int(row, 1)});
    }
    return Exec("COMMIT", error) || Rollback(error);
  }

  bool ListUnknown(const UnknownPageQuery& query, std::vector<UnknownSighting>& page,
                   std::string& error) override {
    page.clear();
    // A column name cannot be bound as a parameter and is pasted into the SQL, so
    // UnknownOrderColumn must return nothing but fixed column names. The file_key after it breaks
    // ties, which keeps equal values in one order from page to page.
    const std::string_view column = UnknownOrderColumn(query.order);
    const char* direction = query.descending ? " DESC" : " ASC";
    // One direction for both columns: an index scan, forwards or backwards.
    const std::string sql = "SELECT " + std::string(kUnknownColumns) +
                            " FROM unknown_files ORDER BY " + std::string(column) + direction +
                            ", file_key" + direction + " LIMIT $1 OFFSET $2";
    Result rows(Query(sql.c_str(), {std::to_string(query.limit), std::to_string(query.offset)}));
    if (!rows.Ok()) return Fail(error);
    // ReadSighting takes columns by position, so kUnknownColumns must keep the order it expects.
    for (int row = 0; row < rows.Rows(); ++row) ReadSighting(rows, row, page.emplace_back());
    return true;
  }

  // One parameter is compared with both hash columns, exactly as given. Several files can share an
  // md5, hence a list, with the most often seen first and at most 100 rows.
  bool FindUnknown(std::string_view hash, std::vector<UnknownSighting>& found,
                   std::string& error) override {
    found.clear();
    Result rows(Query(("SELECT " + std::string(kUnknownColumns) +
                       " FROM unknown_files WHERE file_key = $1 OR md5 = $1"
                       " ORDER BY times_seen DESC, file_key LIMIT 100")
                          .c_str(),
                      {std::string(hash)}));
    if (!rows.Ok()) return Fail(error);
    for (int row = 0; row < rows.Rows(); ++row) ReadSighting(rows, row, found.emplace_back());
    return true;
  }

  // Folds the hash's list rows into one verdict. A hash without rows yields a default Verdict, and
  // a failed query leaves the caller's verdict untouched.
  bool GetVerdict(std::string_view hash, Verdict& verdict, std::string& error) override {
    Result rows(Query("SELECT list, name, source FROM hash_lists WHERE hash = $1 ORDER BY list",
                      {std::string(hash)}));
    if (!rows.Ok()) return Fail(error);
    Verdict read;
    for (int row = 0; row < rows.Rows(); ++row) {
      // The allow-list wins, as in a lookup.
      if (rows.Int(row, 0) == static_cast<int>(HashList::kAllowed)) {
        // This overrides a bad row read earlier and drops its name; a bad row read later no longer
        // finds kNone and is skipped. The outcome therefore does not depend on how the lists sort.
        read.kind = Verdict::kAllowed;
        read.name.clear();
        read.source = rows.Text(row, 2);
      } else if (read.kind == Verdict::kNone) {
        read.kind = Verdict::kBad;
        read.name = rows.Text(row, 1);
        read.source = rows.Text(row, 2);
      }
    }
    verdict = std::move(read);
    return true;
  }

  // Replaces whatever rows the hash has with at most one, and records the change, in a single
  // transaction. Setting the verdict it already has writes nothing but still succeeds and fills
  // old.
  bool SetVerdict(std::string_view hash, const Verdict& verdict, std::string_view tokenName,
                  std::int64_t now, Verdict& old, std::string& error) override {
    const std::string key(hash);
    if (!Exec("BEGIN", error)) return false;
    // The hash's rows are locked first, so that two changes of one hash at once queue and
    // each audits what the one before it left.
    Result locked(Query("SELECT pg_advisory_xact_lock(7400312, hashtext($1))", {key}));
    // The lock is an advisory one on the hash's text, so it also works for a hash that has no rows
    // yet. It lasts until the transaction ends and holds back only writers that take the same
    // lock.
    if (!locked.Ok()) return Rollback(error);
    Verdict before;
    if (!GetVerdict(hash, before, error)) return Rollback(error);
    // GetVerdict hides extra rows: a hash on both lists reads as allowed but counts 2. Setting it
    // to allowed must then still rewrite it to one row.
    Result count(Query("SELECT COUNT(*) FROM hash_lists WHERE hash = $1", {key}));
    if (!count.Ok()) return Rollback(error);
    // The source is not compared, so confirming an imported verdict keeps its source. An allowed
    // verdict reads back with an empty name and matches only if the new one has an empty name too.
    const bool same = before.kind == verdict.kind && before.name == verdict.name &&
                      count.Int(0, 0) == (verdict.kind == Verdict::kNone ? 0 : 1);
    if (!same) {
      Result removed(Query("DELETE FROM hash_lists WHERE hash = $1", {key}));
      if (!removed.Ok()) return Rollback(error);
      if (verdict.kind != Verdict::kNone) {
        const bool bad = verdict.kind == Verdict::kBad;
        Result inserted(Query(
            "INSERT INTO hash_lists (hash, list, name, source) VALUES ($1, $2, $3, 'analyst')",
            {key, std::to_string(static_cast<int>(bad ? HashList::kBad : HashList::kAllowed)),
             bad ? verdict.name : std::string()}));
        if (!inserted.Ok()) return Rollback(error);
      }
      // Bumped in the same transaction, so the new rows and the new version become visible
      // together. The settings row stays locked until the end, so changes to different hashes
      // queue here.
      if (!Exec(kPostgresBumpListsVersion, error)) return Rollback(error);
      // A failed audit insert rolls the change back: no verdict changes here without its entry.
      Result audit(
          Query("INSERT INTO audit_log (time, token_name, action, hash, old_verdict, new_verdict)"
                " VALUES ($1, $2, 'verdict', $3, $4, $5)",
                {std::to_string(now), std::string(tokenName), key, AuditText(before),
                 AuditText(verdict)}));
      if (!audit.Ok()) return Rollback(error);
    }
    if (!Exec("COMMIT", error)) return Rollback(error);
    // Assigned only after the commit, so a failure leaves old as the caller had it.
    old = std::move(before);
    return true;
  }

  // Pages newest first by id. An entry added between two reads shifts the rest by one, so the last
  // row of one page can return as the first of the next.
  bool ReadAudit(std::int64_t offset, std::int64_t limit, std::vector<AuditEntry>& entries,
                 std::string& error) override {
    entries.clear();
    Result rows(
        Query("SELECT id, time, token_name, action, hash, old_verdict, new_verdict FROM audit_log"
              " ORDER BY id DESC LIMIT $1 OFFSET $2",
              {std::to_string(limit), std::to_string(offset)}));
    if (!rows.Ok()) return Fail(error);
    for (int row = 0; row < rows.Rows(); ++row) {
      entries.push_back({rows.Int(row, 0), rows.Int(row, 1), rows.Text(row, 2), rows.Text(row, 3),
                         rows.Text(row, 4), rows.Text(row, 5), rows.Text(row, 6)});
    }
    return true;
  }

  // The insert itself detects a clash, which avoids a race between checking and inserting. With no
  // conflict target named, a clash on any unique constraint counts.
  bool AddToken(const AdminToken& token, std::string& error) override {
    Result inserted(
        Query("INSERT INTO admin_tokens (token_id, name, salt, digest, created)"
              " VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO NOTHING",
              {token.id, token.name, token.salt, token.digest, std::to_string(token.created)}));
    if (!inserted.Ok()) return Fail(error);
    // A skipped insert is a success with "0" rows affected; it is reported as the fixed word
    // exists instead of a database message.
    if (std::atoi(PQcmdTuples(inserted.Get())) == 0) {
      error = "exists";
      return false;
    }
    return true;
  }

  bool ListTokens(std::vector<AdminToken>& tokens, std::string& error) override {
    tokens.clear();
    // Salt and digest are not selected, so these entries cannot serve to check a token.
    Result rows(Query("SELECT token_id, name, created FROM admin_tokens ORDER BY name", {}));
    if (!rows.Ok()) return Fail(error);
    for (int row = 0; row < rows.Rows(); ++row) {
      AdminToken& token = tokens.emplace_back();
      token.id = rows.Text(row, 0);
      token.name = rows.Text(row, 1);
      token.created = rows.Int(row, 2);
    }
    return true;
  }

  bool RemoveToken(std::string_view name, bool& removed, std::string& error) override {
    Result result(Query("DELETE FROM admin_tokens WHERE name = $1", {std::string(name)}));
    if (!result.Ok()) return Fail(error);
    // Removing an unknown name is no error: the call returns true with removed false.
    removed = std::atoi(PQcmdTuples(result.Get())) > 0;
    return true;
  }

  // A true return means only that the query ran; found tells whether the id exists, and token is
  // left alone if it does not. Comparing the digest is up to the caller.
  bool FindToken(std::string_view id, AdminToken& token, bool& found, std::string& error) override {
    Result rows(
        Query("SELECT token_id, name, salt, digest, created FROM admin_tokens WHERE token_id = $1",
              {std::string(id)}));
    if (!rows.Ok()) return Fail(error);
    found = rows.Rows() > 0;
    if (found) {
      token.id = rows.Text(0, 0);
      token.name = rows.Text(0, 1);
      token.salt = rows.Text(0, 2);
      token.digest = rows.Text(0, 3);
      token.created = rows.Int(0, 4);
    }
    return true;
  }

  bool Info(DatabaseInfo& info, std::string& error) override {
    info = DatabaseInfo();
    info.engine = "postgresql";
    // Counting a million rows takes PostgreSQL tens of milliseconds on every refresh: a large
    // table's count comes from the statistics that autovacuum keeps, a small one's is exact.
    Result rows(
        Query("SELECT pg_database_size(current_database()),"
              " (SELECT CASE WHEN reltuples >= 100000 THEN reltuples::bigint ELSE -1 END"
              "  FROM pg_class WHERE oid = 'unknown_files'::regclass),"
              " (SELECT value FROM settings WHERE name = 'lists_version')",
              {}));
    if (!rows.Ok() || rows.Rows() != 1) return Fail(error);
    info.sizeBytes = rows.Int(0, 0);
    // With reltuples at 250000 this is the estimate; at 40000 it is -1, which asks for the exact
    // count below.
    info.unknownFiles = rows.Int(0, 1);
    info.listsVersion = ParseListsVersion(rows.Text(0, 2));
    // Set before the exact count replaces the -1, since afterwards both cases would look alike.
    info.unknownFilesEstimated = info.unknownFiles >= 0;
    if (!info.unknownFilesEstimated) {
      Result count(Query("SELECT COUNT(*) FROM unknown_files", {}));
      if (!count.Ok() || count.Rows() != 1) return Fail(error);
      info.unknownFiles = count.Int(0, 0);
    }
    return true;
  }

 private:
  // The caller must wrap the returned pointer in a Result, which frees it. Parameters travel as C
  // strings, so a value ends at its first zero byte.
  PGresult* Query(const char* sql, const std::vector<std::string>& params) {
    return PostgresQuery(connection_, sql, params);
  }
  bool Exec(const char* sql, std::string& error) { return PostgresExec(connection_, sql, error); }
  bool Fail(std::string& error) { return PostgresFail(connection_, error); }
  // Returns false, so failure paths can return it directly. It takes the connection's message only
  // while error is empty, so callers should pass error in empty.
  bool Rollback(std::string& error) { return PostgresRollback(connection_, error); }

  PGconn* connection_;
};

}  // namespace

// The connection must stay open for as long as the returned session is used.
std::unique_ptr<ConsoleSession> MakePostgresConsole(PGconn* connection) {
  return std::make_unique<PostgresConsole>(connection);
}

}  // namespace velmora::service
