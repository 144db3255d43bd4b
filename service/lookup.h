// The lookup itself: the verdicts of a parsed upload's files, the answer text the scanner
// reads, and the counts of unknown files, kept in memory and written in batches.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/hash_filter.h"
#include "service/store.h"
#include "service/upload.h"

namespace velmora::service {

// Unknown-file sightings merged by file until the next flush: a request costs no write of
// its own, and the database sees one transaction per interval. The pending counts are held
// to a budget of bytes: when the flusher falls behind, new files are shed (and counted)
// rather than the memory, and what a crash can lose, growing.
class UnknownCounter {
 public:
  explicit UnknownCounter(std::size_t maxPendingBytes = std::size_t{16} << 20)
      : maxPendingBytes_(maxPendingBytes) {}
  // Merges the sightings. New files that do not fit under the budget are shed and counted.
  void Add(std::vector<UnknownSighting>&& sightings);
  // The same for files seen once each at `now`, copied from: a file already pending takes
  // its newer texts into the buffers it has.
  void Add(std::span<const FileQuery* const> files, std::int64_t now);
  // Writes what is pending in one transaction; on failure it stays pending. `inserted` is the
  // number of files that were new to the table.
  bool Flush(StoreSession& session, std::string& error, std::int64_t* inserted = nullptr);
  std::size_t Pending() const;
  std::size_t PendingBytes() const;
  std::uint64_t Dropped() const { return dropped_.load(); }
  std::uint64_t Flushed() const { return flushed_.load(); }

 private:
  // Looked up by a view of the incoming hash: a file seen again costs no key of its own.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };
  // Counts one sighting under `key` (a view of its hash): a new entry while there is room,
  // else dropped and counted; or merged into the entry, which keeps the newest texts. `from`
  // is a sighting to move from or a file to copy from. Called with the lock held.
  template <typename From>
  void Count(std::string_view key, std::int64_t times, std::int64_t first, std::int64_t last,
             From&& from);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, UnknownSighting, KeyHash, std::equal_to<>> pending_;
  std::size_t maxPendingBytes_;
  std::size_t pendingBytes_ = 0;  // estimated: entries, keys and the texts' buffers
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> flushed_{0};
};

class ActivityCounter;

// A thread that flushes the counter every interval and once more when stopped, and keeps the
// unknown-files table to its row limit by evicting the least recently seen files. With an
// activity counter, its counts per hour are written after the sightings, on the same
// session. A failed flush is reported to `onFailure` (from the flusher's thread).
class UnknownFlusher {
 public:
  UnknownFlusher(Store& store, UnknownCounter& counter, int intervalMs, std::size_t maxRows,
                 std::function<void(const std::string& error)> onFailure = {},
                 ActivityCounter* activity = nullptr);
  ~UnknownFlusher();  // stops and flushes
  void Stop();
  std::uint64_t Failures() const { return failures_.load(); }
  std::uint64_t Evicted() const { return evicted_.load(); }
  std::int64_t Rows() const { return rows_.load(); }  // at the last count; -1 before it
  // The longest a flush (with its trim) took: what a crash can lose is what arrived within
  // one interval plus this.
  double LongestFlushSeconds() const { return longestFlushUs_.load() / 1e6; }

 private:
  void Run();
  bool Trim(StoreSession& session, std::int64_t inserted, std::string& error);
  Store& store_;
  UnknownCounter& counter_;
  ActivityCounter* activity_;
  int intervalMs_;
  std::size_t maxRows_;
  std::function<void(const std::string&)> onFailure_;
  // The table's rows: counted at the first flush and every minute (other instances may write
  // to a shared database), kept up to date in between from the rows each flush adds.
  std::int64_t rowsKnown_ = -1;
  std::chrono::steady_clock::time_point counted_;
  std::atomic<std::uint64_t> evicted_{0};
  std::atomic<std::int64_t> rows_{-1};
  std::atomic<std::int64_t> longestFlushUs_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<std::uint64_t> failures_{0};
  std::thread thread_;
};

struct LookupOutcome {
  std::string answer;  // the body of the answer
  std::size_t findings = 0;
  std::vector<std::string> found;  // the name of each finding, for the counts per hour
  std::size_t unknown = 0;
};

// Looks up every file's MD5 and SHA-1. A file is reported when either is on the bad list and
// neither on the allow-list; the SHA-1's name is taken when both are bad. Files that no list
// knows go to the counter (copied: `upload` stays as it is). Sections whose number is
// ambiguous give nothing.
//
// With a filter, the store is asked only for the hashes the filter does not rule out, in one
// read with the lists version; when that version is not the filter's, the store is asked for
// every hash and the filter told that it is behind. The answer is the same either way.
bool LookUpFiles(StoreSession& session, ListsFilter* filter, const ParsedUpload& upload,
                 std::int64_t now, UnknownCounter& counter, LookupOutcome& outcome,
                 std::string& error);

}  // namespace velmora::service
