// What the console reads and changes in the database, beside the lookups: the counts per
// hour, the unknown files in sorted pages, verdicts with their audit trail, and the
// administration tokens. Both engines implement it on the connection of a StoreSession
// (StoreSession::Console()), so it belongs to that session's thread like the session.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/store.h"

namespace velmora::service {

// Counts per hour are kept this long (and pruned at the flush after that), so a month of
// charts survives a restart. Hours are seconds since 1970 divided by 3600.
inline constexpr std::int64_t kActivityKeptHours = 30 * 24;

struct ActivityHour {
  std::int64_t hour = 0;
  std::int64_t lookups = 0;
  std::int64_t findings = 0;
  std::int64_t unknownFiles = 0;  // files no list knew, counted per lookup
};

struct DetectionHour {
  std::int64_t hour = 0;
  std::string name;
  std::int64_t findings = 0;
};

struct DetectionTotal {
  std::string name;
  std::int64_t findings = 0;
};

enum class UnknownOrder { kTimesSeen, kFirstSeen, kLastSeen };
std::string_view UnknownOrderColumn(UnknownOrder order);  // the indexed column it sorts by

struct UnknownPageQuery {
  UnknownOrder order = UnknownOrder::kTimesSeen;
  bool descending = true;
  std::int64_t offset = 0;
  std::int64_t limit = 50;
};

// The verdict the lists give one hash, as the console shows and sets it.
struct Verdict {
  enum Kind { kNone, kBad, kAllowed } kind = kNone;
  std::string name;  // when bad
  std::string source;
};
std::string_view VerdictText(Verdict::Kind kind);  // "none", "bad", "allowed"
std::string AuditText(const Verdict& verdict);     // as the audit trail keeps it: "bad:NAME"

struct AuditEntry {
  std::int64_t id = 0;
  std::int64_t time = 0;
  std::string tokenName;
  std::string action;  // "verdict"
  std::string hash;
  std::string oldVerdict;  // "bad:NAME", "allowed" or "none"
  std::string newVerdict;
};

struct AdminToken {
  std::string id;  // the public part of the token, its key
  std::string name;
  std::string salt;    // hexadecimal
  std::string digest;  // SHA-256 of salt and token, hexadecimal
  std::int64_t created = 0;
};

struct DatabaseInfo {
  std::string engine;  // "sqlite" or "postgresql"
  std::int64_t sizeBytes = 0;
  std::int64_t unknownFiles = 0;
  bool unknownFilesEstimated = false;  // a large table's count from the planner's statistics
  std::int64_t listsVersion = 0;
};

class ConsoleSession {
 public:
  virtual ~ConsoleSession() = default;
  // Adds the counts to those of their hours (rows of other instances included) and prunes
  // the hours before `pruneBefore`, in one transaction.
  virtual bool AddActivity(std::span<const ActivityHour> hours,
                           std::span<const DetectionHour> detections, std::int64_t pruneBefore,
                           std::string& error) = 0;
  // The hours from `fromHour` on, in order, and the `top` detection names of that time.
  virtual bool ReadActivity(std::int64_t fromHour, std::size_t top,
                            std::vector<ActivityHour>& hours, std::vector<DetectionTotal>& names,
                            std::string& error) = 0;
  // One page in the order asked, ties broken by the file's key; read through the order's
  // index, never by sorting the table.
  virtual bool ListUnknown(const UnknownPageQuery& query, std::vector<UnknownSighting>& page,
                           std::string& error) = 0;
  // The unknown files whose SHA-1 or MD5 is the hash (normalized).
  virtual bool FindUnknown(std::string_view hash, std::vector<UnknownSighting>& found,
                           std::string& error) = 0;
  virtual bool GetVerdict(std::string_view hash, Verdict& verdict, std::string& error) = 0;
  // Makes the hash's verdict exactly `verdict` (a bad entry leaves the allow-list and the
  // other way round), moves the lists version when anything changed and writes the audit
  // entry, all in one transaction. `old` is the verdict before.
  virtual bool SetVerdict(std::string_view hash, const Verdict& verdict, std::string_view tokenName,
                          std::int64_t now, Verdict& old, std::string& error) = 0;
  virtual bool ReadAudit(std::int64_t offset, std::int64_t limit, std::vector<AuditEntry>& entries,
                         std::string& error) = 0;
  // False with `error` "exists" when the name is taken.
  virtual bool AddToken(const AdminToken& token, std::string& error) = 0;
  virtual bool ListTokens(std::vector<AdminToken>& tokens, std::string& error) = 0;
  virtual bool RemoveToken(std::string_view name, bool& removed, std::string& error) = 0;
  // `found` false when no token has the id.
  virtual bool FindToken(std::string_view id, AdminToken& token, bool& found,
                         std::string& error) = 0;
  virtual bool Info(DatabaseInfo& info, std::string& error) = 0;
};

}  // namespace velmora::service
