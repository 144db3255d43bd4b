// The schema steps, shared by both engines where the SQL is the same. Step n brings a
// database from version n - 1 to n; a database records the version it has reached.
#pragma once

#include <string_view>

namespace velmora::service {

struct SchemaStep {
  int version;
  std::string_view sqlite;    // statements separated by ";", no parameters
  std::string_view postgres;  // the same for PostgreSQL
};

#define VELMORA_SCHEMA_1(KEYED)                                                             \
  "CREATE TABLE hash_lists (hash TEXT NOT NULL, list INTEGER NOT NULL, name TEXT NOT NULL," \
  " source TEXT NOT NULL, PRIMARY KEY (hash, list))" KEYED                                  \
  ";"                                                                                       \
  "CREATE TABLE unknown_files (file_key TEXT PRIMARY KEY, sha1 TEXT NOT NULL,"              \
  " md5 TEXT NOT NULL, size BIGINT NOT NULL, company TEXT NOT NULL, product TEXT NOT NULL," \
  " version TEXT NOT NULL, signer TEXT NOT NULL, first_seen BIGINT NOT NULL,"               \
  " last_seen BIGINT NOT NULL, times_seen BIGINT NOT NULL)" KEYED                           \
  ";"                                                                                       \
  "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)"

// The lists version (settings row "lists_version"): every write to hash_lists moves it in its
// own transaction, so that a serving instance sees from one cheap read whether its in-memory
// filter of the listed hashes still holds. The step exists so that a tool from before the
// version, which would change the lists without moving it, refuses the database instead.
#define VELMORA_SCHEMA_2 \
  "INSERT INTO settings (name, value) VALUES ('lists_version', '0') ON CONFLICT (name) DO NOTHING"

// The console: indexes for the unknown-file table's sorted pages and its search by MD5, the
// counts per hour (summed over every instance: each adds its own at every flush), the
// administration tokens (a salted digest only) and the audit log of verdict changes.
#define VELMORA_SCHEMA_3(KEYED, SERIAL)                                              \
  "CREATE INDEX unknown_files_by_times_seen ON unknown_files (times_seen, file_key)" \
  ";"                                                                                \
  "CREATE INDEX unknown_files_by_first_seen ON unknown_files (first_seen, file_key)" \
  ";"                                                                                \
  "CREATE INDEX unknown_files_by_last_seen ON unknown_files (last_seen, file_key)"   \
  ";"                                                                                \
  "CREATE INDEX unknown_files_by_md5 ON unknown_files (md5)"                         \
  ";"                                                                                \
  "CREATE TABLE activity_hours (hour BIGINT PRIMARY KEY, lookups BIGINT NOT NULL,"   \
  " findings BIGINT NOT NULL, unknown_files BIGINT NOT NULL)" KEYED                  \
  ";"                                                                                \
  "CREATE TABLE detection_hours (hour BIGINT NOT NULL, name TEXT NOT NULL,"          \
  " findings BIGINT NOT NULL, PRIMARY KEY (hour, name))" KEYED                       \
  ";"                                                                                \
  "CREATE TABLE admin_tokens (token_id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE," \
  " salt TEXT NOT NULL, digest TEXT NOT NULL, created BIGINT NOT NULL)" KEYED        \
  ";"                                                                                \
  "CREATE TABLE audit_log (id " SERIAL                                               \
  ", time BIGINT NOT NULL, token_name TEXT NOT NULL,"                                \
  " action TEXT NOT NULL, hash TEXT NOT NULL, old_verdict TEXT NOT NULL,"            \
  " new_verdict TEXT NOT NULL)"

// Hashes are text (lower-case hexadecimal), times are seconds since 1970. SQLite keeps the
// rows in their key's tree (WITHOUT ROWID): a lookup is one tree descent, not two.
inline constexpr SchemaStep kSchemaSteps[] = {
    {1, VELMORA_SCHEMA_1(" WITHOUT ROWID"), VELMORA_SCHEMA_1("")},
    {2, VELMORA_SCHEMA_2, VELMORA_SCHEMA_2},
    {3, VELMORA_SCHEMA_3(" WITHOUT ROWID", "INTEGER PRIMARY KEY"),
     VELMORA_SCHEMA_3("", "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY")},
};

#undef VELMORA_SCHEMA_1
#undef VELMORA_SCHEMA_2
#undef VELMORA_SCHEMA_3

// The columns of a sighting, in the order each engine's ReadSighting reads them.
inline constexpr std::string_view kUnknownColumns =
    "sha1, md5, size, company, product, version, signer, first_seen, last_seen, times_seen";

}  // namespace velmora::service
