// A prepared SQLite statement owned by one object, shared by the engine's files.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "service/store.h"

namespace velmora::service {

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(statement_); }
  bool Prepare(sqlite3* db, std::string_view sql) {
    return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) == SQLITE_OK;
  }
  sqlite3_stmt* Get() const { return statement_; }
  // The text must stay as it is until the statement is reset, as every caller's does.
  void Text(int index, std::string_view text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
  void Int(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  int Step() { return sqlite3_step(statement_); }
  void Reset() { sqlite3_reset(statement_); }
  std::string ColumnText(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }
  std::int64_t ColumnInt(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// A sighting from a row of kUnknownColumns.
inline void ReadSighting(const Statement& row, UnknownSighting& s) {
  s.sha1 = row.ColumnText(0);
  s.md5 = row.ColumnText(1);
  s.size = row.ColumnInt(2);
  s.company = row.ColumnText(3);
  s.product = row.ColumnText(4);
  s.version = row.ColumnText(5);
  s.signer = row.ColumnText(6);
  s.firstSeen = row.ColumnInt(7);
  s.lastSeen = row.ColumnInt(8);
  s.timesSeen = row.ColumnInt(9);
}

// Inside the caller's write transaction. A text that is not a number (a hand edit) counts as
// 0 here as when it is read.
inline constexpr std::string_view kSqliteBumpListsVersion =
    "INSERT INTO settings (name, value) VALUES ('lists_version', '1')"
    " ON CONFLICT (name) DO UPDATE SET value = CAST(CASE WHEN value GLOB '[0-9]*'"
    " AND value NOT GLOB '*[^0-9]*' AND length(value) <= 18"
    " THEN CAST(value AS INTEGER) ELSE 0 END + 1 AS TEXT)";

class ConsoleSession;
// The console's queries on a session's connection (sqlite_console.cpp).
std::unique_ptr<ConsoleSession> MakeSqliteConsole(sqlite3* db);

}  // namespace velmora::service
