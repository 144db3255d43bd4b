/*
 * Chooses the storage engine from the form of the database text alone, and turns the stored lists
 * version into a number; nothing is connected or opened here.
 */
#include "service/store.h"

#include "service/postgres_store.h"
#include "service/sqlite_store.h"

namespace velmora::service {

namespace {

bool IsPostgres(std::string_view database) {
  // Without a prefix, a '=' anywhere means a libpq string: "a=b.db" goes to PostgreSQL, while
  // "sqlite:a=b.db" names the file a=b.db.
  return database.starts_with("postgresql://") || database.starts_with("postgres://") ||
         (!database.starts_with("sqlite:") && database.find('=') != std::string_view::npos);
}

}  // namespace

std::string SqlitePath(std::string_view database) {
  if (database.starts_with("sqlite:")) return std::string(database.substr(7));
  return IsPostgres(database) ? std::string() : std::string(database);
}

std::string NoDatabaseMessage(const std::string& file) {
  return "no database at " + file + ": make one with velmora-lookupd import --database " + file +
         " FILE...";
}

std::unique_ptr<Store> MakeStore(std::string_view database, const StoreOptions& options,
                                 std::string& error) {
  if (IsPostgres(database)) return MakePostgresStore(std::string(database));
  const std::string path = SqlitePath(database);
  if (path.empty()) {
    error = "no database given";
    return nullptr;
  }
  return MakeSqliteStore(path, options);
}

std::int64_t ParseListsVersion(std::string_view text) {
  // Eighteen digits stay below 10^18, so the sum below cannot overflow 64 bits.
  if (text.empty() || text.size() > 18) return 0;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace velmora::service
