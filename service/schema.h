// The schema steps, shared by both engines where the SQL is the same. Step n brings a
// database from version n - 1 to n; a database records the version it has reached.
#pragma once

#include <string_view>

namespace velmora::service {

struct SchemaStep {
  int version;
  std::string_view sql;  // statements separated by ";", no parameters
};

// Hashes are text (lower-case hexadecimal), times are seconds since 1970.
inline constexpr SchemaStep kSchemaSteps[] = {
    {1,
     "CREATE TABLE hash_lists (hash TEXT NOT NULL, list INTEGER NOT NULL, name TEXT NOT NULL,"
     " source TEXT NOT NULL, PRIMARY KEY (hash, list));"
     "CREATE TABLE unknown_files (file_key TEXT PRIMARY KEY, sha1 TEXT NOT NULL,"
     " md5 TEXT NOT NULL, size BIGINT NOT NULL, company TEXT NOT NULL, product TEXT NOT NULL,"
     " version TEXT NOT NULL, signer TEXT NOT NULL, first_seen BIGINT NOT NULL,"
     " last_seen BIGINT NOT NULL, times_seen BIGINT NOT NULL);"
     "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)"},
};

}  // namespace velmora::service
