#include "service/lookup.h"

#include <algorithm>
#include <chrono>

#include "service/hashes.h"

namespace velmora::service {

void UnknownCounter::Add(std::vector<UnknownSighting>&& sightings) {
  std::lock_guard lock(mutex_);
  for (UnknownSighting& s : sightings) {
    std::string key = s.sha1.empty() ? s.md5 : s.sha1;
    auto found = pending_.find(key);
    if (found == pending_.end()) {
      if (pending_.size() >= maxPending_) {
        dropped_.fetch_add(1);
        continue;
      }
      pending_.emplace(std::move(key), std::move(s));
      continue;
    }
    UnknownSighting& merged = found->second;
    merged.timesSeen += s.timesSeen;
    merged.firstSeen = std::min(merged.firstSeen, s.firstSeen);
    if (s.lastSeen >= merged.lastSeen) {
      merged.lastSeen = s.lastSeen;
      if (merged.md5.empty()) merged.md5 = std::move(s.md5);
      merged.size = s.size;
      merged.company = std::move(s.company);
      merged.product = std::move(s.product);
      merged.version = std::move(s.version);
      merged.signer = std::move(s.signer);
    }
  }
}

bool UnknownCounter::Flush(StoreSession& session, std::string& error) {
  std::unordered_map<std::string, UnknownSighting> batch;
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

// The verdicts of the sorted hashes, through the filter when there is one.
bool FindVerdicts(StoreSession& session, ListsFilter* filter,
                  const std::vector<std::string>& hashes, std::vector<HashVerdict>& verdicts,
                  std::string& error) {
  if (!filter) return session.Find(hashes, verdicts, error);
  const std::shared_ptr<const HashFilter> current = filter->Current();
  if (!current) {
    std::int64_t version = 0;
    if (!session.FindAtVersion(hashes, verdicts, version, error)) return false;
    filter->Stale(version);
    return true;
  }
  std::vector<std::string> asked;
  std::vector<std::size_t> askedAt;
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    if (!current->MayContain(hashes[i])) continue;
    asked.push_back(hashes[i]);
    askedAt.push_back(i);
  }
  std::vector<HashVerdict> found;
  std::int64_t version = 0;
  if (!session.FindAtVersion(asked, found, version, error)) return false;
  if (version != current->ListsVersion()) {
    // The lists changed after the filter was built: it may rule out a hash listed since.
    filter->Stale(version);
    return session.Find(hashes, verdicts, error);
  }
  verdicts.assign(hashes.size(), HashVerdict());
  for (std::size_t k = 0; k < askedAt.size(); ++k) verdicts[askedAt[k]] = std::move(found[k]);
  return true;
}

}  // namespace

bool LookUpFiles(StoreSession& session, ListsFilter* filter, ParsedUpload& upload, std::int64_t now,
                 UnknownCounter& counter, LookupOutcome& outcome, std::string& error) {
  outcome = LookupOutcome();
  std::vector<std::string> hashes;
  hashes.reserve(upload.files.size() * 2);
  for (const FileQuery& file : upload.files) {
    if (file.ambiguous) continue;
    if (!file.md5.empty()) hashes.push_back(file.md5);
    if (!file.sha1.empty()) hashes.push_back(file.sha1);
  }
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  std::vector<HashVerdict> verdicts;
  if (!FindVerdicts(session, filter, hashes, verdicts, error)) return false;
  auto verdictOf = [&](const std::string& hash) -> const HashVerdict* {
    if (hash.empty()) return nullptr;
    const auto at = std::lower_bound(hashes.begin(), hashes.end(), hash);
    return &verdicts[static_cast<std::size_t>(at - hashes.begin())];
  };

  std::vector<UnknownSighting> unknown;
  for (FileQuery& file : upload.files) {
    if (file.ambiguous || (file.md5.empty() && file.sha1.empty())) continue;
    const HashVerdict* md5 = verdictOf(file.md5);
    const HashVerdict* sha1 = verdictOf(file.sha1);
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
    UnknownSighting s;
    s.sha1 = file.sha1;
    s.md5 = file.md5;
    s.size = file.size;
    s.company = std::move(file.company);
    s.product = std::move(file.product);
    s.version = std::move(file.version);
    s.signer = std::move(file.signer);
    s.firstSeen = s.lastSeen = now;
    s.timesSeen = 1;
    unknown.push_back(std::move(s));
  }
  outcome.unknown = unknown.size();
  if (!unknown.empty()) counter.Add(std::move(unknown));
  return true;
}

}  // namespace velmora::service
