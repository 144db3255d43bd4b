#include "service/store.h"

#include "service/postgres_store.h"
#include "service/sqlite_store.h"

namespace velmora::service {

std::unique_ptr<Store> MakeStore(std::string_view database, std::string& error) {
  if (database.starts_with("sqlite:")) return MakeSqliteStore(std::string(database.substr(7)));
  if (database.starts_with("postgresql://") || database.starts_with("postgres://") ||
      database.find('=') != std::string_view::npos) {
    return MakePostgresStore(std::string(database));
  }
  if (database.empty()) {
    error = "no database given";
    return nullptr;
  }
  return MakeSqliteStore(std::string(database));
}

std::int64_t ParseListsVersion(std::string_view text) {
  if (text.empty() || text.size() > 18) return 0;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace velmora::service
