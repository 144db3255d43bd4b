#include "service/hash_filter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

namespace velmora::service {

namespace {

constexpr std::size_t kBitsPerKey = 10;
constexpr int kProbes = 7;
constexpr std::size_t kMaxBlocks =
    std::size_t{1} << 32;  // 9 bits each of one 64-bit value: a place in the 512-bit block

// The finaliser of MurmurHash3: every input bit moves about half the output bits.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

// The keys of one build, in pieces allocated as they fill: ten million keys never need one
// block of 80 MB, and a few thousand cost a piece of 512 KiB.
class KeyPieces {
 public:
  bool Add(std::uint64_t key) {
    if (count_ % kPiece == 0) {
      std::unique_ptr<std::uint64_t[]> piece(new (std::nothrow) std::uint64_t[kPiece]);
      if (!piece) return false;
      pieces_.push_back(std::move(piece));
    }
    pieces_.back()[count_ % kPiece] = key;
    ++count_;
    return true;
  }
  std::size_t Count() const { return count_; }
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (std::size_t i = 0; i < count_; ++i) visit(pieces_[i / kPiece][i % kPiece]);
  }

 private:
  static constexpr std::size_t kPiece = 65536;
  std::vector<std::unique_ptr<std::uint64_t[]>> pieces_;
  std::size_t count_ = 0;
};

}  // namespace

std::uint64_t HashFilterKey(std::string_view hash) {
  std::uint64_t key = 0x9E3779B97F4A7C15ull ^ hash.size();
  std::size_t at = 0;
  for (; hash.size() - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, hash.data() + at, 8);
    key = Mix(key ^ word);
  }
  if (at < hash.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, hash.data() + at, hash.size() - at);
    key = Mix(key ^ word);
  }
  return key;
}

std::unique_ptr<HashFilter> HashFilter::Make(std::size_t keyCount, std::int64_t listsVersion) {
  std::unique_ptr<HashFilter> filter(new (std::nothrow) HashFilter());
  if (!filter) return nullptr;
  const std::size_t bits = sizeof(Block) * 8;
  filter->blockCount_ = std::min<std::size_t>(keyCount / (bits / kBitsPerKey) + 1, kMaxBlocks);
  filter->blocks_.reset(new (std::nothrow) Block[filter->blockCount_]());
  if (!filter->blocks_) return nullptr;
  filter->listsVersion_ = listsVersion;
  return filter;
}

// The block from the key's high 32 bits, which a multiply maps onto the count (at most 2^32
// blocks); the places in it from a second mix, so that keys sharing a block do not share
// places.
std::size_t HashFilter::BlockOf(std::uint64_t key) const {
  return static_cast<std::size_t>(((key >> 32) * blockCount_) >> 32);
}

void HashFilter::Add(std::uint64_t key) {
  Block& block = blocks_[BlockOf(key)];
  std::uint64_t places = Mix(key);
  for (int i = 0; i < kProbes; ++i, places >>= 9) {
    block.words[(places >> 6) & 7] |= std::uint64_t{1} << (places & 63);
  }
  ++keyCount_;
}

bool HashFilter::MayContain(std::uint64_t key) const {
  const Block& block = blocks_[BlockOf(key)];
  std::uint64_t places = Mix(key);
  for (int i = 0; i < kProbes; ++i, places >>= 9) {
    if ((block.words[(places >> 6) & 7] & (std::uint64_t{1} << (places & 63))) == 0) return false;
  }
  return true;
}

ListsFilter::ListsFilter(Store& store, Report report) : store_(store), report_(std::move(report)) {}

ListsFilter::~ListsFilter() { Stop(); }

HashFilterBuild ListsFilter::BuildOnce(StoreSession& session) {
  HashFilterBuild build;
  const auto started = std::chrono::steady_clock::now();
  KeyPieces keys;
  bool outOfMemory = false;
  std::int64_t version = 0;
  const bool read = session.ReadListedHashes(
      [&](std::string_view hash) {
        if (!keys.Add(HashFilterKey(hash))) outOfMemory = true;
        return !outOfMemory && !stop_.load();
      },
      version, build.error);
  if (!read) {
    if (outOfMemory) build.error = "out of memory";
    return build;
  }
  std::shared_ptr<HashFilter> filter = HashFilter::Make(keys.Count(), version);
  if (!filter) {
    build.error = "out of memory";
    return build;
  }
  keys.ForEach([&](std::uint64_t key) { filter->Add(key); });
  build.ok = true;
  build.listsVersion = version;
  build.hashes = filter->KeyCount();
  build.bytes = filter->Bytes();
  build.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::lock_guard lock(mutex_);
  current_ = std::move(filter);
  return build;
}

bool ListsFilter::Build(std::string& error) {
  std::unique_ptr<StoreSession> session = store_.Open(error);
  if (!session) return false;
  const HashFilterBuild build = BuildOnce(*session);
  if (report_) report_(build);
  if (!build.ok) {
    error = "hash filter: " + build.error;
    return false;
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  return true;
}

std::shared_ptr<const HashFilter> ListsFilter::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void ListsFilter::Stale(std::int64_t listsVersion) {
  staleLookups_.fetch_add(1);
  std::lock_guard lock(mutex_);
  wantedVersion_ = listsVersion;
  if (wanted_ || (current_ && current_->ListsVersion() == listsVersion)) return;
  wanted_ = true;
  wake_.notify_all();
}

void ListsFilter::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ListsFilter::Run() {
  std::unique_ptr<StoreSession> session;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_.load() || wanted_; });
      if (stop_) return;
      wanted_ = false;
      // A build that ended after the request was made may already be at that version.
      if (current_ && current_->ListsVersion() == wantedVersion_) continue;
    }
    HashFilterBuild build;
    if (!session) session = store_.Open(build.error);
    if (session) build = BuildOnce(*session);
    if (stop_) return;
    if (build.ok) {
      rebuilds_.fetch_add(1);
    } else {
      failures_.fetch_add(1);
      session.reset();  // reconnect next time
    }
    if (report_) report_(build);
    if (!build.ok) {
      // Every stale lookup asks again; while the store fails, try once a second.
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_.load(); });
    }
  }
}

}  // namespace velmora::service
