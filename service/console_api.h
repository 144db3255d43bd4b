// The console's JSON API under /api/v1/, as a function from a request to its answer, so that
// the admin listener only moves bytes. Every call needs "Authorization: Bearer TOKEN"; a
// cookie never counts, so a page of another site cannot make the browser send one.
//
//   GET  /api/v1/session                      the token's name
//   GET  /api/v1/overview                     counts per hour of the last 7 days, top
//                                             detection names, lists version, hash filter,
//                                             database engine and size
//   GET  /api/v1/unknown?sort=S&order=O&page=N&per_page=M
//                                             unknown files; S times_seen|first_seen|
//                                             last_seen, O desc|asc, M at most 200
//   GET  /api/v1/search?q=HASH                unknown files by MD5 or SHA-1
//   GET  /api/v1/files/HASH                   one hash: its verdict and its unknown files
//   POST /api/v1/files/HASH/verdict           {"verdict":"bad","name":N} | {"verdict":
//                                             "allowed"} | {"verdict":"none"}
//   GET  /api/v1/audit?page=N                 the verdict changes, newest first
#pragma once

#include <cstdint>
#include <string>

#include "service/hash_filter.h"
#include "service/store.h"

namespace velmora::service {

struct ConsoleRequest {
  std::string method;  // "GET", "POST", …
  std::string target;  // path and query
  std::string authorization;
  std::string contentType;
  std::string body;
};

struct ConsoleResponse {
  int status = 200;
  std::string body;       // JSON
  std::string tokenName;  // who asked, for the log; empty when refused
  std::string logFields;  // more for the log line
};

struct ConsoleContext {
  const ListsFilter* filter = nullptr;  // this instance's, for the overview
  std::int64_t now = 0;                 // seconds since 1970
};

ConsoleResponse HandleConsoleApi(StoreSession& session, const ConsoleRequest& request,
                                 const ConsoleContext& context);

}  // namespace velmora::service
