// A libpq result owned by one object, and what the PostgreSQL engine's files share.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace velmora::service {

class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { PQclear(result_); }
  bool Ok() const {
    const ExecStatusType status = PQresultStatus(result_);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
  int Rows() const { return PQntuples(result_); }
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<std::size_t>(PQgetlength(result_, row, column)));
  }
  std::int64_t Int(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
  }
  PGresult* Get() const { return result_; }

 private:
  PGresult* result_;
};

// Inside the caller's write transaction. Concurrent writers queue on the row's lock, and each
// adds one to what the one before it committed. A text that is not a number counts as 0.
inline constexpr const char* kPostgresBumpListsVersion =
    "INSERT INTO settings (name, value) VALUES ('lists_version', '1')"
    " ON CONFLICT (name) DO UPDATE SET value = (CASE WHEN settings.value ~ '^[0-9]{1,18}$'"
    " THEN settings.value::bigint ELSE 0 END + 1)::text";

class ConsoleSession;
// The console's queries on a session's connection (postgres_console.cpp).
std::unique_ptr<ConsoleSession> MakePostgresConsole(PGconn* connection);

}  // namespace velmora::service
