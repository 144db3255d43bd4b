#include "service/lookup.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "service/activity.h"
#include "service/hashes.h"

namespace velmora::service {

namespace {

// The texts of a sighting: moved from a sighting, copied from a file (into the buffers the
// entry has).
template <typename From>
void AssignTexts(UnknownSighting& into, From&& from) {
  into.size = from.size;
  into.company = std::forward<From>(from).company;
  into.product = std::forward<From>(from).product;
  into.version = std::forward<From>(from).version;
  into.signer = std::forward<From>(from).signer;
}

// Heap bytes of a text beyond the string itself (short ones live inside it).
std::size_t HeapBytes(const std::string& text) {
  return text.capacity() > 15 ? text.capacity() + 1 : 0;
}

// What one pending entry costs: its node in the map, the key and every buffer it holds.
std::size_t EntryBytes(const std::string& key, const UnknownSighting& s) {
  constexpr std::size_t kNode = sizeof(std::pair<const std::string, UnknownSighting>) + 32;
  return kNode + HeapBytes(key) + HeapBytes(s.sha1) + HeapBytes(s.md5) + HeapBytes(s.company) +
         HeapBytes(s.product) + HeapBytes(s.version) + HeapBytes(s.signer);
}

}  // namespace

template <typename From>
void UnknownCounter::Count(std::string_view key, std::int64_t times, std::int64_t first,
                           std::int64_t last, From&& from) {
  auto found = pending_.find(key);
  if (found == pending_.end()) {
    // The largest a new entry can be: its texts are cut to kMaxStoredText when parsed.
    constexpr std::size_t kLargest = sizeof(std::pair<const std::string, UnknownSighting>) + 32 +
                                     3 * 48 + 4 * (kMaxStoredText + 1);
    if (pendingBytes_ + kLargest > maxPendingBytes_) {
      dropped_.fetch_add(1);
      return;
    }
    // The key is made before `from` gives up its hashes, of which it may be a view.
    auto entry = pending_.emplace(std::string(key), UnknownSighting()).first;
    UnknownSighting& s = entry->second;
    s.sha1 = std::forward<From>(from).sha1;
    s.md5 = std::forward<From>(from).md5;
    AssignTexts(s, std::forward<From>(from));
    s.firstSeen = first;
    s.lastSeen = last;
    s.timesSeen = times;
    pendingBytes_ += EntryBytes(entry->first, s);
    return;
  }
  UnknownSighting& merged = found->second;
  merged.timesSeen += times;
  merged.firstSeen = std::min(merged.firstSeen, first);
  if (last >= merged.lastSeen) {
    const std::size_t before = EntryBytes(found->first, merged);
    merged.lastSeen = last;
    if (merged.md5.empty()) merged.md5 = std::forward<From>(from).md5;
    AssignTexts(merged, std::forward<From>(from));
    pendingBytes_ = pendingBytes_ - before + EntryBytes(found->first, merged);
  }
}

void UnknownCounter::Add(std::vector<UnknownSighting>&& sightings) {
  std::lock_guard lock(mutex_);
  for (UnknownSighting& s : sightings) {
    const std::string_view key = s.sha1.empty() ? s.md5 : s.sha1;
    Count(key, s.timesSeen, s.firstSeen, s.lastSeen, std::move(s));
  }
}

void UnknownCounter::Add(std::span<const FileQuery* const> files, std::int64_t now) {
  std::lock_guard lock(mutex_);
  for (const FileQuery* file : files) {
    const std::string_view key = file->sha1.empty() ? file->md5 : file->sha1;
    Count(key, 1, now, now, *file);
  }
}

bool UnknownCounter::Flush(StoreSession& session, std::string& error, std::int64_t* inserted) {
  if (inserted) *inserted = 0;
  decltype(pending_) batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    pendingBytes_ = 0;
  }
  if (batch.empty()) return true;
  std::vector<UnknownSighting> sightings;
  sightings.reserve(batch.size());
  for (auto& [key, s] : batch) sightings.push_back(std::move(s));
  std::int64_t added = 0;
  if (session.CountUnknown(sightings, added, error)) {
    flushed_.fetch_add(sightings.size());
    if (inserted) *inserted = added;
    return true;
  }
  // Back into the pending counts, merged with what arrived meanwhile.
  Add(std::move(sightings));
  return false;
}

std::size_t UnknownCounter::Pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

std::size_t UnknownCounter::PendingBytes() const {
  std::lock_guard lock(mutex_);
  return pendingBytes_;
}

UnknownFlusher::UnknownFlusher(Store& store, UnknownCounter& counter, int intervalMs,
                               std::size_t maxRows,
                               std::function<void(const std::string& error)> onFailure,
                               ActivityCounter* activity)
    : store_(store),
      counter_(counter),
      activity_(activity),
      intervalMs_(intervalMs),
      maxRows_(maxRows),
      onFailure_(std::move(onFailure)),
      thread_([this] { Run(); }) {}

UnknownFlusher::~UnknownFlusher() { Stop(); }

void UnknownFlusher::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The flushes keep a schedule, one every interval from the start of the one before: a
// sighting waits at most one interval, plus the write it is in, to be on disk.
void UnknownFlusher::Run() {
  std::unique_ptr<StoreSession> session;
  auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs_);
  for (;;) {
    bool stopping;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_until(lock, next, [this] { return stop_; });
      stopping = stop_;
    }
    const auto started = std::chrono::steady_clock::now();
    next = std::max(next + std::chrono::milliseconds(intervalMs_), started);
    std::string error;
    std::int64_t inserted = 0;
    // A database file removed or replaced under the service would take the counts with it:
    // they stay pending (within their budget) until it is back.
    bool ok = store_.CheckFile(error);
    if (ok && !session) session = store_.Open(error);
    ok = ok && session && counter_.Flush(*session, error, &inserted) &&
         Trim(*session, inserted, error);
    if (ok && activity_ &&
        !activity_->Flush(session->Console(), static_cast<std::int64_t>(std::time(nullptr)),
                          error)) {
      error = "activity counts: " + error;
      ok = false;
    }
    const std::int64_t took = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - started)
                                  .count();
    if (took > longestFlushUs_.load()) longestFlushUs_.store(took);
    if (!ok) {
      failures_.fetch_add(1);
      session.reset();  // reconnect next time
      if (onFailure_) onFailure_(error);
    }
    if (stopping) return;
  }
}

// Eviction keeps the table to its rows after each flush that took it over; a count reads the
// whole table, so it runs only at the first flush and once a minute.
bool UnknownFlusher::Trim(StoreSession& session, std::int64_t inserted, std::string& error) {
  const auto now = std::chrono::steady_clock::now();
  const auto maxRows = static_cast<std::int64_t>(maxRows_);
  std::int64_t evicted = 0;
  if (rowsKnown_ < 0 || now - counted_ >= std::chrono::minutes(1)) {
    std::int64_t rows = 0;
    if (!session.TrimUnknown(maxRows_, rows, evicted, error)) return false;
    rowsKnown_ = rows;
    counted_ = now;
  } else {
    rowsKnown_ += inserted;
    if (rowsKnown_ > maxRows) {
      if (!session.EvictUnknown(rowsKnown_ - maxRows, evicted, error)) return false;
      rowsKnown_ -= evicted;
    }
  }
  evicted_.fetch_add(static_cast<std::uint64_t>(evicted));
  rows_.store(rowsKnown_);
  return true;
}

namespace {

// The distinct hashes of the files that are not ambiguous, sorted; only those `keep` keeps.
template <typename Keep>
std::vector<std::string_view> DistinctHashes(const ParsedUpload& upload, Keep keep) {
  std::vector<std::string_view> hashes;
  for (const FileQuery& file : upload.files) {
    if (file.ambiguous) continue;
    for (const std::string* hash : {&file.md5, &file.sha1}) {
      if (!hash->empty() && keep(*hash)) hashes.push_back(*hash);
    }
  }
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  return hashes;
}

// The hashes the store is asked about (views into the upload) and their verdicts; a hash
// that is not among them is on no list.
struct Verdicts {
  std::vector<std::string_view> hashes;
  std::vector<HashVerdict> verdicts;

  const HashVerdict* Of(std::string_view hash) const {
    if (hash.empty()) return nullptr;
    const auto at = std::lower_bound(hashes.begin(), hashes.end(), hash);
    if (at == hashes.end() || *at != hash) return nullptr;
    return &verdicts[static_cast<std::size_t>(at - hashes.begin())];
  }
};

bool FindVerdicts(StoreSession& session, ListsFilter* filter, const ParsedUpload& upload,
                  Verdicts& out, std::string& error) {
  const std::shared_ptr<const HashFilter> current = filter ? filter->Current() : nullptr;
  out.hashes = DistinctHashes(
      upload, [&](std::string_view hash) { return !current || current->MayContain(hash); });
  const std::vector<std::string> asked(out.hashes.begin(), out.hashes.end());
  if (!filter) return session.Find(asked, out.verdicts, error);
  std::int64_t version = 0;
  if (!session.FindAtVersion(asked, out.verdicts, version, error)) return false;
  if (current && version == current->ListsVersion()) return true;
  filter->Stale(version);
  if (!current) return true;  // every hash was asked
  // The lists changed after the filter was built: it may rule out a hash listed since.
  out.hashes = DistinctHashes(upload, [](std::string_view) { return true; });
  const std::vector<std::string> all(out.hashes.begin(), out.hashes.end());
  return session.Find(all, out.verdicts, error);
}

}  // namespace

bool LookUpFiles(StoreSession& session, ListsFilter* filter, const ParsedUpload& upload,
                 std::int64_t now, UnknownCounter& counter, LookupOutcome& outcome,
                 std::string& error) {
  outcome = LookupOutcome();
  Verdicts verdicts;
  if (!FindVerdicts(session, filter, upload, verdicts, error)) return false;

  std::vector<const FileQuery*> unknown;
  for (const FileQuery& file : upload.files) {
    if (file.ambiguous || (file.md5.empty() && file.sha1.empty())) continue;
    const HashVerdict* md5 = verdicts.Of(file.md5);
    const HashVerdict* sha1 = verdicts.Of(file.sha1);
    const bool allowed = (md5 && md5->allowed) || (sha1 && sha1->allowed);
    const HashVerdict* bad = sha1 && sha1->bad ? sha1 : (md5 && md5->bad ? md5 : nullptr);
    if (allowed) continue;
    // A name that could break the answer's lines (a hand-edited row) is never sent.
    if (bad && !IsValidMalwareName(bad->name)) continue;
    if (bad) {
      outcome.answer += "[" + std::to_string(file.number) + "]\r\nfound=" + bad->name + "\r\n";
      ++outcome.findings;
      outcome.found.push_back(bad->name);
      continue;
    }
    unknown.push_back(&file);
  }
  outcome.unknown = unknown.size();
  if (!unknown.empty()) counter.Add(unknown, now);
  return true;
}

}  // namespace velmora::service
