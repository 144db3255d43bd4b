// A libpq result owned by one object, and what the PostgreSQL engine's files share.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// What every session on a connection does the same way: a statement with text parameters, a
// command whose failure is kept as the connection's message (without its line end), and a
// rollback after a failure that keeps the first message.
inline PGresult* PostgresQuery(PGconn* connection, const char* sql,
                               const std::vector<std::string>& params) {
  std::vector<const char*> values;
  for (const std::string& param : params) values.push_back(param.c_str());
  return PQexecParams(connection, sql, static_cast<int>(values.size()), nullptr, values.data(),
                      nullptr, nullptr, 0);
}

inline bool PostgresFail(PGconn* connection, std::string& error) {
  error = PQerrorMessage(connection);
  while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
  return false;
}

inline bool PostgresExec(PGconn* connection, const char* sql, std::string& error) {
  Result result(PQexec(connection, sql));
  return result.Ok() || PostgresFail(connection, error);
}

inline bool PostgresRollback(PGconn* connection, std::string& error) {
  if (error.empty()) PostgresFail(connection, error);
  Result ignored(PQexec(connection, "ROLLBACK"));
  return false;
}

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
