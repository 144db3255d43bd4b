// An in-memory filter of every listed hash (both lists), so that a lookup learns without the
// database that most uploaded hashes are on no list: they are unknown files, which is what
// most of an upload is. A hash the filter does not rule out goes to the store as before.
//
// The filter is a Bloom filter of 64-byte blocks (one cache line per query): about 10 bits
// and 7 probes per hash, so some 1% of unlisted hashes pass and cost a store lookup. It is
// only ever used together with the lists version it was built at (store.h): a lookup reads
// the version in the same read as its store lookups and trusts the filter only when the two
// agree; otherwise the lookup asks the store for every hash and a rebuild starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "service/store.h"

namespace velmora::service {

// The filter's key of a hash in the stored form (hashes.h); any text gives a key.
std::uint64_t HashFilterKey(std::string_view hash);

class HashFilter {
 public:
  // An empty filter sized for `keyCount` keys, of the given lists version; nothing when
  // memory runs out. More keys can be added than it was sized for: it then rules out fewer.
  static std::unique_ptr<HashFilter> Make(std::size_t keyCount, std::int64_t listsVersion);

  void Add(std::uint64_t key);
  void Add(std::string_view hash) { Add(HashFilterKey(hash)); }
  // False only for a key that was never added.
  bool MayContain(std::uint64_t key) const;
  bool MayContain(std::string_view hash) const { return MayContain(HashFilterKey(hash)); }

  std::int64_t ListsVersion() const { return listsVersion_; }
  std::size_t KeyCount() const { return keyCount_; }
  std::size_t Bytes() const { return blockCount_ * sizeof(Block); }

 private:
  struct alignas(64) Block {
    std::uint64_t words[8];
  };
  HashFilter() = default;
  std::size_t BlockOf(std::uint64_t key) const;
  std::unique_ptr<Block[]> blocks_;
  std::size_t blockCount_ = 0;
  std::size_t keyCount_ = 0;
  std::int64_t listsVersion_ = 0;
};

// One build of the filter, for the log.
struct HashFilterBuild {
  bool ok = false;
  std::string error;
  std::int64_t listsVersion = 0;
  std::size_t hashes = 0;
  std::size_t bytes = 0;
  double seconds = 0;
};

// The serving instance's current filter, and the one thread that rebuilds it when a lookup
// finds that the lists have moved on. Rebuilds run one at a time in the background, from a
// session of their own; lookups meanwhile go to the store, as they would without a filter.
class ListsFilter {
 public:
  using Report = std::function<void(const HashFilterBuild&)>;
  // `report` is called after every build, from the thread that built.
  ListsFilter(Store& store, Report report);
  ~ListsFilter();  // stops

  // Builds on the calling thread (at start, before serving) and starts the rebuild thread.
  bool Build(std::string& error);
  // The filter as last built; nothing before the first build.
  std::shared_ptr<const HashFilter> Current() const;
  // A lookup read `listsVersion`, which the current filter is not at: one rebuild is asked
  // for (several callers asking for the same version ask once).
  void Stale(std::int64_t listsVersion);
  void Stop();

  std::uint64_t Rebuilds() const { return rebuilds_.load(); }
  std::uint64_t Failures() const { return failures_.load(); }
  std::uint64_t StaleLookups() const { return staleLookups_.load(); }

 private:
  HashFilterBuild BuildOnce(StoreSession& session);
  void Run();

  Store& store_;
  Report report_;
  mutable std::mutex mutex_;  // guards current_, wanted_, wantedVersion_ and stop_'s changes
  std::shared_ptr<const HashFilter> current_;
  bool wanted_ = false;
  std::int64_t wantedVersion_ = 0;
  std::atomic<bool> stop_{false};  // also read by a build in progress, which then gives up
  std::condition_variable wake_;
  std::atomic<std::uint64_t> rebuilds_{0};
  std::atomic<std::uint64_t> failures_{0};
  std::atomic<std::uint64_t> staleLookups_{0};
  std::thread thread_;
};

}  // namespace velmora::service
