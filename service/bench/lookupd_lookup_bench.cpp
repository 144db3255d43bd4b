// One hash lookup against a SQLite store of N synthetic known-bad SHA-1 values, half the
// lookups for listed hashes and half for unlisted ones.
//
//   lookupd_lookup_bench N DATABASE_PATH
//
// Prints "lookup_us = X" for N rows, and the time a serving instance takes to build its
// filter of the listed hashes from them. The rows are made in key order, so that building ten
// million of them takes seconds, and spread evenly over the key space.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "service/hash_filter.h"
#include "service/sqlite_store.h"

namespace {

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Row i: a 16-digit prefix that grows with i, then 24 digits from i's mix; `listed` false
// gives a hash between rows i and i + 1 that is not in the table.
std::string Hash(std::uint64_t i, std::uint64_t rows, bool listed) {
  const std::uint64_t stride = ~std::uint64_t{0} / rows;
  const std::uint64_t prefix = i * stride + (listed ? 0 : stride / 2);
  char text[48];
  std::snprintf(text, sizeof text, "%016llx%016llx%08llx", static_cast<unsigned long long>(prefix),
                static_cast<unsigned long long>(Mix(i)),
                static_cast<unsigned long long>(Mix(i + rows) & 0xFFFFFFFFull));
  return std::string(text, 40);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora::service;
  if (argc != 3) {
    std::fprintf(stderr, "usage: lookupd_lookup_bench ROWS DATABASE_PATH\n");
    return 2;
  }
  const std::uint64_t rows = std::strtoull(argv[1], nullptr, 10);
  const std::string path = argv[2];
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  auto store = MakeSqliteStore(path);
  std::string error;
  auto session = store->Open(error);
  if (!session) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto buildStart = std::chrono::steady_clock::now();
  constexpr std::uint64_t kChunk = 200000;
  std::vector<ListedHash> chunk;
  for (std::uint64_t start = 0; start < rows; start += kChunk) {
    chunk.clear();
    for (std::uint64_t i = start; i < std::min(rows, start + kChunk); ++i) {
      chunk.push_back({Hash(i, rows, true), HashList::kBad, "Trojan.Synthetic", "bench"});
    }
    std::int64_t added = 0;
    if (!session->Put(chunk, added, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  const double buildSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count();

  // Reopen, as a serving instance would, then look up single hashes at random rows.
  session.reset();
  session = store->Open(error);
  constexpr int kLookups = 200000;
  std::vector<std::string> queries;
  for (int q = 0; q < kLookups; ++q) {
    queries.push_back(Hash(Mix(static_cast<std::uint64_t>(q) * 7 + 3) % rows, rows, q % 2 == 0));
  }
  std::vector<HashVerdict> verdicts;
  int found = 0;
  // Steady state, as in a service that has run a while: one pass over the whole table (the
  // counts scan every row) brings its pages in, then a few lookups warm the statement.
  StoreStats stats;
  if (!session->Stats(stats, error)) return 1;
  for (int q = 0; q < kLookups / 10; ++q) {
    const std::string warm = Hash(Mix(static_cast<std::uint64_t>(q) + 99) % rows, rows, true);
    session->Find(std::span(&warm, 1), verdicts, error);
  }
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& query : queries) {
    if (!session->Find(std::span(&query, 1), verdicts, error)) return 1;
    found += verdicts[0].bad ? 1 : 0;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (found != kLookups / 2) {
    std::fprintf(stderr, "found %d of %d listed hashes\n", found, kLookups / 2);
    return 1;
  }
  // What a serving instance spends at start on its filter of the listed hashes.
  double filterSeconds = 0;
  std::size_t filterBytes = 0;
  ListsFilter filter(*store, [&](const HashFilterBuild& build) {
    filterSeconds = build.seconds;
    filterBytes = build.bytes;
  });
  if (!filter.Build(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  filter.Stop();
  std::printf(
      "rows = %llu\nbuild_s = %.1f\nlookup_us = %.3f\nfilter_build_s = %.2f\n"
      "filter_bytes = %zu\n",
      static_cast<unsigned long long>(rows), buildSeconds, seconds * 1e6 / kLookups, filterSeconds,
      filterBytes);
  session.reset();
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  return 0;
}
