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

// Hashes are text (lower-case hexadecimal), times are seconds since 1970. SQLite keeps the
// rows in their key's tree (WITHOUT ROWID): a lookup is one tree descent, not two.
inline constexpr SchemaStep kSchemaSteps[] = {
    {1, VELMORA_SCHEMA_1(" WITHOUT ROWID"), VELMORA_SCHEMA_1("")},
};

#undef VELMORA_SCHEMA_1

}  // namespace velmora::service
