// The PostgreSQL engine. Batches travel as text arrays and are expanded with unnest, so a
// request's lookups and a flush of unknown-file counts each take one round trip.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "service/console_store.h"
#include "service/postgres_result.h"
#include "service/postgres_store.h"
#include "service/schema.h"

namespace velmora::service {

namespace {

// Holds one libpq connection and runs the store's SQL on it, one method per operation. Work that
// needs several statements to succeed together (Put, Remove, Migrate, the cursor read) opens with
// BEGIN and leaves through COMMIT or Rollback; single-statement work relies on the statement being
// atomic by itself and leaves through Fail. PostgresStore::Open runs Migrate before it hands a
// session out, so the other methods can count on the tables being there. Writes to hash_lists move
// the lists version in the same transaction, and FindRows and ReadListedHashes return that version
// with the rows it belongs to.
class PostgresSession : public StoreSession {
 public:
  explicit PostgresSession(PGconn* connection) : connection_(connection) {}
  // The body runs before the members are destroyed, so console_ goes after the connection is
  // closed and must not use it in its own destructor.
  ~PostgresSession() override { PQfinish(connection_); }

  ConsoleSession& Console() override {
    // Built at the first call and kept; it shares this session's connection, and the returned
    // reference lasts as long as the session.
    if (!console_) console_ = MakePostgresConsole(connection_);
    return *console_;
  }

  // A cursor in a repeatable-read transaction: the version and every row of one snapshot,
  // fetched in pieces so that ten million rows never sit in one result.
  bool ReadListedHashes(const std::function<bool(std::string_view hash)>& visit,
                        std::int64_t& listsVersion, std::string& error) override {
    // A failed BEGIN has opened no transaction, so this path returns without Rollback, unlike the
    // later ones.
    if (!Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error)) return false;
    Result version(Query("SELECT value FROM settings WHERE name = 'lists_version'", {}));
    if (!version.Ok()) return Rollback(error);
    // A missing settings row reads as version 0.
    const std::int64_t read = version.Rows() > 0 ? ParseListsVersion(version.Text(0, 0)) : 0;
    // The cursor exists only inside this transaction; COMMIT or a rollback closes it.
    if (!Exec("DECLARE listed_hashes NO SCROLL CURSOR FOR SELECT hash FROM hash_lists", error)) {
      return Rollback(error);
    }
    for (;;) {
      // Each FETCH goes on where the last one stopped. With 120,000 rows the fetches return
      // 50,000, 50,000, 20,000 and then 0, which ends the loop.
      Result rows(PQexec(connection_, "FETCH FORWARD 50000 FROM listed_hashes"));
      if (!rows.Ok()) return Rollback(error);
      if (rows.Rows() == 0) break;
      for (int row = 0; row < rows.Rows(); ++row) {
        // The view points into the result's memory, which is freed at the end of this pass of the
        // outer loop; a visitor that keeps the hash must copy it.
        const std::string_view hash(PQgetvalue(rows.Get(), row, 0),
                                    static_cast<std::size_t>(PQgetlength(rows.Get(), row, 0)));
        if (!visit(hash)) {
          // Rollback is handed error as well, so the reason is set after it.
          Rollback(error);
          error = "stopped";
          return false;
        }
      }
    }
    if (!Exec("COMMIT", error)) return Rollback(error);
    // Set after the commit, so a failed or stopped read leaves the caller's value as it was.
    listsVersion = read;
    return true;
  }

  // All chunks share one transaction: a failure in the third also undoes the first two. The count
  // in added holds only when the method returns true.
  bool Put(std::span<const ListedHash> entries, std::int64_t& added, std::string& error) override {
    added = 0;
    if (!Exec("BEGIN", error)) return false;
    // Chunks keep each array parameter to a few megabytes.
    constexpr std::size_t kChunk = 20000;
    // 45,000 entries go out as chunks of 20,000, 20,000 and 5,000. A (hash, list) pair may occur
    // once per chunk, since PostgreSQL refuses an ON CONFLICT DO UPDATE that touches the same row
    // twice.
    for (std::size_t start = 0; start < entries.size(); start += kChunk) {
      const std::span<const ListedHash> chunk =
          entries.subspan(start, std::min(kChunk, entries.size() - start));
      std::vector<std::string> hashes, lists, names, sources;
      for (const ListedHash& entry : chunk) {
        hashes.push_back(entry.hash);
        lists.push_back(std::to_string(static_cast<int>(entry.list)));
        names.push_back(entry.name);
        sources.push_back(entry.source);
      }
      // xmax is 0 for a row this statement inserted.
      Result result(Query(
          "INSERT INTO hash_lists (hash, list, name, source)"
          " SELECT * FROM unnest($1::text[], $2::int[], $3::text[], $4::text[])"
          " ON CONFLICT (hash, list) DO UPDATE SET name = excluded.name,"
          " source = excluded.source RETURNING (xmax = 0)",
          {ArrayLiteral(hashes), ArrayLiteral(lists), ArrayLiteral(names), ArrayLiteral(sources)}));
      if (!result.Ok()) return Rollback(error);
      // PostgreSQL writes a true boolean as "t"; rows that were merely updated come back as "f"
      // and are not counted.
      for (int row = 0; row < result.Rows(); ++row) added += result.Text(row, 0) == "t" ? 1 : 0;
    }
    // In the same transaction as the rows, so that other sessions see both changes or neither. It
    // runs even when no row was new, and for an empty span.
    if (!Exec(kPostgresBumpListsVersion, error)) return Rollback(error);
    // Rollback runs only if COMMIT failed, and then supplies the return value.
    return Exec("COMMIT", error) || Rollback(error);
  }

  bool Remove(std::string_view hash, HashList list, bool& removed, std::string& error) override {
    if (!Exec("BEGIN", error)) return false;
    Result result(Query("DELETE FROM hash_lists WHERE hash = $1 AND list = $2",
                        {std::string(hash), std::to_string(static_cast<int>(list))}));
    if (!result.Ok()) return Rollback(error);
    // PQcmdTuples gives the affected row count as text. The pair is the table's primary key, so it
    // is 0 or 1.
    const bool gone = std::atoi(PQcmdTuples(result.Get())) > 0;
    // When nothing was deleted the lists are unchanged, and moving the version would make filters
    // built from them look outdated for no reason.
    if (gone && !Exec(kPostgresBumpListsVersion, error)) return Rollback(error);
    if (!Exec("COMMIT", error)) return Rollback(error);
    removed = gone;
    return true;
  }

  bool CountUnknown(std::span<const UnknownSighting> sightings, std::int64_t& inserted,
                    std::string& error) override {
    inserted = 0;
    if (sightings.empty()) return true;
    // One array per column, in the order of the INSERT's column list: columns[0] becomes $1 and
    // columns[10] becomes $11. A new column has to be added in both places and in the casts.
    std::vector<std::string> columns[11];
    for (const UnknownSighting& s : sightings) {
      // The row's key is the SHA-1, or the MD5 when there is no SHA-1; GetUnknown looks rows up by
      // this same key.
      columns[0].push_back(s.sha1.empty() ? s.md5 : s.sha1);
      columns[1].push_back(s.sha1);
      columns[2].push_back(s.md5);
      columns[3].push_back(std::to_string(s.size));
      columns[4].push_back(s.company);
      columns[5].push_back(s.product);
      columns[6].push_back(s.version);
      columns[7].push_back(s.signer);
      columns[8].push_back(std::to_string(s.firstSeen));
      columns[9].push_back(std::to_string(s.lastSeen));
      columns[10].push_back(std::to_string(s.timesSeen));
    }
    std::vector<std::string> params;
    for (const auto& column : columns) params.push_back(ArrayLiteral(column));
    // The batch holds each key once (the caller merges), as ON CONFLICT requires.
    Result result(
        Query("INSERT INTO unknown_files (file_key, sha1, md5, size, company, product, version,"
              " signer, first_seen, last_seen, times_seen)"
              " SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::bigint[], $5::text[],"
              " $6::text[], $7::text[], $8::text[], $9::bigint[], $10::bigint[], $11::bigint[])"
              " ON CONFLICT (file_key) DO UPDATE SET"
              " times_seen = unknown_files.times_seen + excluded.times_seen,"
              " first_seen = LEAST(unknown_files.first_seen, excluded.first_seen),"
              " last_seen = GREATEST(unknown_files.last_seen, excluded.last_seen),"
              " size = excluded.size, company = excluded.company, product = excluded.product,"
              " version = excluded.version, signer = excluded.signer RETURNING (xmax = 0)",
              params));
    if (!result.Ok()) return Fail(error);
    for (int row = 0; row < result.Rows(); ++row) inserted += result.Text(row, 0) == "t" ? 1 : 0;
    return true;
  }

  // Deletes the rows seen longest ago. With fewer than count rows in the table, evicted is the
  // smaller number really deleted.
  bool EvictUnknown(std::int64_t count, std::int64_t& evicted, std::string& error) override {
    evicted = 0;
    Result removed(
        Query("DELETE FROM unknown_files WHERE file_key IN (SELECT file_key FROM unknown_files"
              " ORDER BY last_seen LIMIT $1)",
              {std::to_string(count)}));
    if (!removed.Ok()) return Fail(error);
    evicted = std::atoll(PQcmdTuples(removed.Get()));
    return true;
  }

  bool TrimUnknown(std::size_t maxRows, std::int64_t& rows, std::int64_t& evicted,
                   std::string& error) override {
    evicted = 0;
    Result count(Query("SELECT COUNT(*) FROM unknown_files", {}));
    if (!count.Ok() || count.Rows() != 1) return Fail(error);
    rows = count.Int(0, 0);
    // With maxRows 1,000 and 1,030 rows, excess is 30; after the eviction rows is 1,000. At or
    // under the limit nothing is deleted.
    const std::int64_t excess = rows - static_cast<std::int64_t>(maxRows);
    if (excess <= 0) return true;
    if (!EvictUnknown(excess, evicted, error)) return false;
    rows -= evicted;
    return true;
  }

  // A key that is not stored is no error: the method returns true and leaves s in its default
  // state.
  bool GetUnknown(std::string_view key, UnknownSighting& s, std::string& error) override {
    s = UnknownSighting();
    Result result(
        Query(("SELECT " + std::string(kUnknownColumns) + " FROM unknown_files WHERE file_key = $1")
                  .c_str(),
              {std::string(key)}));
    if (!result.Ok()) return Fail(error);
    if (result.Rows() > 0) ReadSighting(result, 0, s);
    return true;
  }

  // A stamp that was never set gives true and an empty string, so false means that the query
  // failed.
  bool GetStamp(std::string& stamp, std::string& error) override {
    stamp.clear();
    Result result(Query("SELECT value FROM settings WHERE name = 'stamp'", {}));
    if (!result.Ok()) return Fail(error);
    if (result.Rows() > 0) stamp = result.Text(0, 0);
    return true;
  }

  bool SetStamp(std::string_view stamp, std::string& error) override {
    Result result(
        Query("INSERT INTO settings (name, value) VALUES ('stamp', $1)"
              " ON CONFLICT (name) DO UPDATE SET value = excluded.value",
              {std::string(stamp)}));
    if (!result.Ok()) return Fail(error);
    return true;
  }

  bool Stats(StoreStats& stats, std::string& error) override {
    stats = StoreStats();
    // Scalar subselects in one statement give a single row, with all its figures from the same
    // snapshot. The stamp follows in a query of its own.
    Result result(
        Query("SELECT (SELECT COUNT(*) FROM hash_lists WHERE list = 1),"
              " (SELECT COUNT(*) FROM hash_lists WHERE list = 2),"
              " (SELECT COUNT(*) FROM unknown_files),"
              " (SELECT COALESCE(SUM(times_seen), 0) FROM unknown_files),"
              " (SELECT MAX(version) FROM schema_version),"
              " (SELECT value FROM settings WHERE name = 'lists_version')",
              {}));
    if (!result.Ok() || result.Rows() != 1) return Fail(error);
    stats.badHashes = result.Int(0, 0);
    stats.allowedHashes = result.Int(0, 1);
    stats.unknownFiles = result.Int(0, 2);
    stats.unknownSightings = result.Int(0, 3);
    stats.schemaVersion = result.Int(0, 4);
    stats.listsVersion = ParseListsVersion(result.Text(0, 5));
    return GetStamp(stats.stamp, error);
  }

  // Every instance migrates at start; the advisory lock lets one at a time look and apply.
  bool Migrate(std::string& error) {
    // The order matters: the lock is held before the table is created and the version read. It
    // belongs to the transaction, so COMMIT or a rollback releases it.
    const char* const steps[] = {
        "BEGIN",
        "SELECT pg_advisory_xact_lock(7400311)",
        "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
    };
    for (const char* sql : steps) {
      if (!Exec(sql, error)) return Rollback(error);
    }
    Result current(Query("SELECT COALESCE(MAX(version), 0) FROM schema_version", {}));
    if (!current.Ok()) return Rollback(error);
    const std::int64_t version = current.Int(0, 0);
    if (version > kSchemaVersion) {
      // An older program must not work on a newer schema. The message is set after Rollback, which
      // is handed error too.
      Rollback(error);
      error = "the database has schema version " + std::to_string(version) +
              ", newer than this program's " + std::to_string(kSchemaVersion);
      return false;
    }
    for (const SchemaStep& step : kSchemaSteps) {
      // At version 1, step 1 is skipped and steps 2 and 3 run. Every applied step adds its own
      // row, which is why the current version is read as MAX(version).
      if (step.version <= version) continue;
      // PostgreSQL's table definitions are transactional, so a failing step also undoes the steps
      // before it in this run.
      if (!Exec(std::string(step.postgres), error) ||
          !Exec(
              "INSERT INTO schema_version (version) VALUES (" + std::to_string(step.version) + ")",
              error)) {
        return Rollback(error);
      }
    }
    return Exec("COMMIT", error) || Rollback(error);
  }

 private:
  // The plain query when no version is asked for; else one statement (one snapshot) that
  // also returns the version as a row of position 0.
  bool FindRows(std::span<const std::string> hashes, std::vector<HashVerdict>& verdicts,
                std::int64_t* listsVersion, std::string& error) override {
    // One verdict per hash at the same index; a hash on no list keeps the default one.
    verdicts.assign(hashes.size(), HashVerdict());
    // With a version asked for, the query runs even for no hashes, as the version still has to be
    // read.
    if (hashes.empty() && !listsVersion) return true;
    const std::string array = ArrayLiteral(hashes);
    // Positions are 1-based in unnest's ordinality.
    Result result(Query(
        listsVersion ? "SELECT q.position, l.list, l.name FROM unnest($1::text[]) WITH ORDINALITY"
                       " AS q(hash, position) JOIN hash_lists l ON l.hash = q.hash"
                       " UNION ALL SELECT 0, 0, value FROM settings WHERE name = 'lists_version'"
                     : "SELECT q.position, l.list, l.name FROM unnest($1::text[]) WITH ORDINALITY"
                       " AS q(hash, position) JOIN hash_lists l ON l.hash = q.hash",
        {array}));
    if (!result.Ok()) return Fail(error);
    std::int64_t version = 0;
    for (int row = 0; row < result.Rows(); ++row) {
      // Position 3 becomes index 2, and the version row's position 0 becomes -1.
      const std::int64_t position = result.Int(row, 0) - 1;
      if (position == -1) {
        version = ParseListsVersion(result.Text(row, 2));
        continue;
      }
      if (position < 0 || static_cast<std::size_t>(position) >= hashes.size()) continue;
      HashVerdict& verdict = verdicts[static_cast<std::size_t>(position)];
      // A hash can be on both lists and then yields two rows, which set both flags in either
      // order. The name comes from the row that is not on the allowed list.
      if (result.Int(row, 1) == static_cast<int>(HashList::kAllowed)) {
        verdict.allowed = true;
      } else {
        verdict.bad = true;
        verdict.name = result.Text(row, 2);
      }
    }
    if (listsVersion) *listsVersion = version;
    return true;
  }

  // The caller owns the returned PGresult; the methods here wrap it in a Result at once.
  PGresult* Query(const char* sql, const std::vector<std::string>& params) {
    return PostgresQuery(connection_, sql, params);
  }
  bool Exec(const std::string& sql, std::string& error) {
    return PostgresExec(connection_, sql.c_str(), error);
  }
  bool Fail(std::string& error) { return PostgresFail(connection_, error); }
  bool Rollback(std::string& error) { return PostgresRollback(connection_, error); }

  PGconn* connection_;
  std::unique_ptr<ConsoleSession> console_;
};

}  // namespace

// Keeps just the connection string. Each Open makes a separate connection, so sessions do not
// share transaction state.
class PostgresStore : public Store {
 public:
  explicit PostgresStore(std::string conninfo) : conninfo_(std::move(conninfo)) {}

  std::unique_ptr<StoreSession> Open(std::string& error) override {
    PGconn* connection = PQconnectdb(conninfo_.c_str());
    // The session takes the connection before its status is checked, because libpq wants PQfinish
    // even for one that failed; every return below then closes it.
    auto session = std::make_unique<PostgresSession>(connection);
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
      // The message belongs to the connection, so it is copied into error before the session
      // closes it on return.
      error = connection ? PQerrorMessage(connection) : "out of memory";
      while (!error.empty() && error.back() == '\n') error.pop_back();
      return nullptr;
    }
    // Comes before Migrate, whose CREATE TABLE IF NOT EXISTS raises a notice when the table is
    // already there. The outcome is not checked; the Result is there to free it.
    Result quiet(PQexec(connection, "SET client_min_messages = warning"));
    if (!session->Migrate(error)) return nullptr;
    return session;
  }

 private:
  std::string conninfo_;
};

// Nothing is connected here: a wrong connection string shows at the first Open.
std::unique_ptr<Store> MakePostgresStore(std::string conninfo) {
  return std::make_unique<PostgresStore>(std::move(conninfo));
}

}  // namespace velmora::service
