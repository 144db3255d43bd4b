// The hash database behind one small interface, with two engines: SQLite (one file, the
// embedded default) and PostgreSQL (several service instances share one database).
//
// A store hands out sessions; a session is one connection and belongs to one thread at a
// time. Every write is one transaction: it happens whole or not at all.
//
// The lists version is a number that every write to the hash lists (Put, a Remove that
// removed) moves in the same transaction; a database without it reads as version 0. A reader
// that knows the lists as of version V knows them as long as the version reads V.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

class ConsoleSession;  // console_store.h

enum class HashList : int { kBad = 1, kAllowed = 2 };

struct ListedHash {
  std::string hash;  // normalized (hashes.h)
  HashList list = HashList::kBad;
  std::string name;    // the malware name; empty on the allow-list
  std::string source;  // the data set or "analyst"
};

// What the lists say about one hash.
struct HashVerdict {
  bool bad = false;
  bool allowed = false;
  std::string name;  // when bad
};

// A file the lists do not know, counted for triage. No path, no user text: only what
// identifies the file and its publisher.
struct UnknownSighting {
  std::string sha1;  // normalized, may be empty when only the MD5 was valid
  std::string md5;   // normalized, may be empty
  std::int64_t size = 0;
  std::string company;
  std::string product;
  std::string version;
  std::string signer;
  std::int64_t firstSeen = 0;  // seconds since 1970
  std::int64_t lastSeen = 0;
  std::int64_t timesSeen = 0;
};

struct StoreStats {
  std::int64_t badHashes = 0;
  std::int64_t allowedHashes = 0;
  std::int64_t unknownFiles = 0;
  std::int64_t unknownSightings = 0;  // sum of times seen
  std::int64_t schemaVersion = 0;
  std::int64_t listsVersion = 0;
  std::string stamp;
};

class StoreSession {
 public:
  virtual ~StoreSession() = default;
  // verdicts[i] for hashes[i].
  bool Find(std::span<const std::string> hashes, std::vector<HashVerdict>& verdicts,
            std::string& error) {
    return FindRows(hashes, verdicts, nullptr, error);
  }
  // Find, and the lists version, from one read: the verdicts are those of that version.
  bool FindAtVersion(std::span<const std::string> hashes, std::vector<HashVerdict>& verdicts,
                     std::int64_t& listsVersion, std::string& error) {
    return FindRows(hashes, verdicts, &listsVersion, error);
  }
  // Every hash on either list (one on both comes twice) and the lists version, from one read;
  // false as soon as visit returns false. A large table is read in pieces, never held whole.
  virtual bool ReadListedHashes(const std::function<bool(std::string_view hash)>& visit,
                                std::int64_t& listsVersion, std::string& error) = 0;
  // Inserts or replaces the entries, all in one transaction that also moves the lists version.
  // `added` counts the new rows.
  virtual bool Put(std::span<const ListedHash> entries, std::int64_t& added,
                   std::string& error) = 0;
  // Removes the hash from the list, moving the lists version in the same transaction;
  // `removed` is false when it was not there (and the version stays).
  virtual bool Remove(std::string_view hash, HashList list, bool& removed, std::string& error) = 0;
  // Adds the sightings to the unknown-file counts, in one transaction.
  // `inserted` counts the files that were not in the table yet.
  virtual bool CountUnknown(std::span<const UnknownSighting> sightings, std::int64_t& inserted,
                            std::string& error) = 0;
  bool CountUnknown(std::span<const UnknownSighting> sightings, std::string& error) {
    std::int64_t inserted = 0;
    return CountUnknown(sightings, inserted, error);
  }
  // Evicts up to `count` of the least recently seen unknown files.
  virtual bool EvictUnknown(std::int64_t count, std::int64_t& evicted, std::string& error) = 0;
  // Keeps at most maxRows unknown files, evicting the least recently seen; `rows` is the
  // count after it, `evicted` how many went.
  virtual bool TrimUnknown(std::size_t maxRows, std::int64_t& rows, std::int64_t& evicted,
                           std::string& error) = 0;
  // The counts of one unknown file by SHA-1 (or MD5 when it has none); timesSeen 0 if none.
  virtual bool GetUnknown(std::string_view key, UnknownSighting& sighting, std::string& error) = 0;
  virtual bool GetStamp(std::string& stamp, std::string& error) = 0;  // "" when unset
  virtual bool SetStamp(std::string_view stamp, std::string& error) = 0;
  virtual bool Stats(StoreStats& stats, std::string& error) = 0;
  // The console's queries on this session's connection.
  virtual ConsoleSession& Console() = 0;

 protected:
  // Both lookups; with `listsVersion`, the version comes from the same read as the rows.
  virtual bool FindRows(std::span<const std::string> hashes, std::vector<HashVerdict>& verdicts,
                        std::int64_t* listsVersion, std::string& error) = 0;
};

class Store {
 public:
  virtual ~Store() = default;
  // Connects and applies the migrations that the database lacks.
  virtual std::unique_ptr<StoreSession> Open(std::string& error) = 0;
  // False with `error` set when the database file that the sessions opened is no longer the
  // one at its path (removed or replaced); engines without a file are always fine.
  virtual bool CheckFile(std::string& /*error*/) { return true; }
};

// How a store treats a database that is not there yet.
struct StoreOptions {
  // Only `import` makes a database: every other command refuses a missing file rather than
  // serving, or writing to, an empty one.
  bool create = false;
  // The group that may read a file made here (mode 0640); empty: owner only (0600). The
  // SQLite companions (-wal, -shm) take the file's mode.
  std::string group;
};

// "sqlite:PATH" or a plain path: SQLite; "postgresql://…", "postgres://…" or a libpq
// key=value string ("host=… dbname=…"): PostgreSQL. Nothing when the form is not known.
std::unique_ptr<Store> MakeStore(std::string_view database, const StoreOptions& options,
                                 std::string& error);
// The file of a SQLite database, empty for PostgreSQL.
std::string SqlitePath(std::string_view database);
// What is said of a SQLite database file that is not there: how to make one.
std::string NoDatabaseMessage(const std::string& file);

// The settings row of the lists version, and its text read as a number: 1 to 18 digits, any
// other text (a hand edit) 0.
inline constexpr std::string_view kListsVersionSetting = "lists_version";
std::int64_t ParseListsVersion(std::string_view text);

// The schema, as numbered steps; a database records the highest step it has.
inline constexpr int kSchemaVersion = 3;

}  // namespace velmora::service
