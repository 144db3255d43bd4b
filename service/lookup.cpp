#include "service/lookup.h"

#include <algorithm>
#include <chrono>
#include <utility>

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

}  // namespace

template <typename From>
void UnknownCounter::Count(std::string_view key, std::int64_t times, std::int64_t first,
                           std::int64_t last, From&& from) {
  auto found = pending_.find(key);
  if (found == pending_.end()) {
    if (pending_.size() >= maxPending_) {
      dropped_.fetch_add(1);
      return;
    }
    // The key is made before `from` gives up its hashes, of which it may be a view.
    UnknownSighting& s = pending_.emplace(std::string(key), UnknownSighting()).first->second;
    s.sha1 = std::forward<From>(from).sha1;
    s.md5 = std::forward<From>(from).md5;
    AssignTexts(s, std::forward<From>(from));
    s.firstSeen = first;
    s.lastSeen = last;
    s.timesSeen = times;
    return;
  }
  UnknownSighting& merged = found->second;
  merged.timesSeen += times;
  merged.firstSeen = std::min(merged.firstSeen, first);
  if (last >= merged.lastSeen) {
    merged.lastSeen = last;
    if (merged.md5.empty()) merged.md5 = std::forward<From>(from).md5;
    AssignTexts(merged, std::forward<From>(from));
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

bool UnknownCounter::Flush(StoreSession& session, std::string& error) {
  decltype(pending_) batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
  }
  if (batch.empty()) return true;
  std::vector<UnknownSighting> sightings;
  sightings.reserve(batch.size());
  for (auto& [key, s] : batch) sightings.push_back(std::move(s));
  if (session.CountUnknown(sightings, error)) {
    flushed_.fetch_add(sightings.size());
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

UnknownFlusher::UnknownFlusher(Store& store, UnknownCounter& counter, int intervalMs)
    : store_(store), counter_(counter), intervalMs_(intervalMs), thread_([this] { Run(); }) {}

UnknownFlusher::~UnknownFlusher() { Stop(); }

void UnknownFlusher::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void UnknownFlusher::Run() {
  std::unique_ptr<StoreSession> session;
  for (;;) {
    bool stopping;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return stop_; });
      stopping = stop_;
    }
    std::string error;
    if (!session) session = store_.Open(error);
    if (!session || !counter_.Flush(*session, error)) {
      failures_.fetch_add(1);
      session.reset();  // reconnect next time
    }
    if (stopping) return;
  }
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
      continue;
    }
    unknown.push_back(&file);
  }
  outcome.unknown = unknown.size();
  if (!unknown.empty()) counter.Add(unknown, now);
  return true;
}

}  // namespace velmora::service
