// A libpq result owned by one object, and what the PostgreSQL engine's files share.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "service/store.h"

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

// A text[] literal: every element quoted, backslash and quote escaped.
inline std::string ArrayLiteral(std::span<const std::string> items) {
  std::string literal = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) literal += ',';
    literal += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += '"';
  }
  literal += '}';
  return literal;
}

// A sighting from a row of kUnknownColumns.
inline void ReadSighting(const Result& rows, int row, UnknownSighting& s) {
  s.sha1 = rows.Text(row, 0);
  s.md5 = rows.Text(row, 1);
  s.size = rows.Int(row, 2);
  s.company = rows.Text(row, 3);
  s.product = rows.Text(row, 4);
  s.version = rows.Text(row, 5);
  s.signer = rows.Text(row, 6);
  s.firstSeen = rows.Int(row, 7);
  s.lastSeen = rows.Int(row, 8);
  s.timesSeen = rows.Int(row, 9);
}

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
