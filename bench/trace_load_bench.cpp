// Loading the synthetic 60,000-record trace database (or the container named by the
// environment variable VELMORA_BENCH_CONTAINER, such as the shipped one), against zlib's
// uncompress of its record block alone, and the heap the load needs at its peak.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "core/fake_token_source.h"
#include "traces/trace_container.h"
#include "traces/trace_database.h"

// This file replaces the global allocation functions with malloc and free, which GCC cannot
// see when it inlines them into the standard containers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Heap accounting through the global allocation functions. zlib allocates its inflate state
// (about 40 KiB) with malloc and is not counted.
namespace {
std::atomic<std::size_t> heapInUse{0};
std::atomic<std::size_t> heapPeak{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (p == nullptr) return nullptr;
  const std::size_t now = heapInUse += malloc_usable_size(p);
  std::size_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void Free(void* p) {
  if (p == nullptr) return;
  heapInUse -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

using velmora::TraceDatabase;

const std::vector<std::uint8_t>& Container() {
  static const std::vector<std::uint8_t> bytes = [] {
    const char* other = std::getenv("VELMORA_BENCH_CONTAINER");
    std::ifstream in(other ? other : VELMORA_BENCH_SYNTHETIC_CONTAINER, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

void BM_LoadTraceDatabase(benchmark::State& state) {
  const auto& bytes = Container();
  velmora::Windows1252TraceTextDecoder decoder;
  velmora::testing::FakeTokenSource tokens;
  for (auto _ : state) {
    TraceDatabase db;
    benchmark::DoNotOptimize(
        velmora::LoadTraceDatabase(bytes.data(), bytes.size(), db, decoder, tokens));
  }
}
BENCHMARK(BM_LoadTraceDatabase)->Unit(benchmark::kMillisecond);

void BM_UncompressRecordBlock(benchmark::State& state) {
  const auto& bytes = Container();
  const velmora::TraceBlockEntry block =
      velmora::ReadTraceBlockEntry(bytes.data(), velmora::kTraceRecordBlock);
  for (auto _ : state) {
    std::unique_ptr<Bytef[]> out(new Bytef[block.inflatedSize]);
    uLongf size = block.inflatedSize;
    benchmark::DoNotOptimize(
        uncompress(out.get(), &size, bytes.data() + block.offset, block.compressedSize));
  }
}
BENCHMARK(BM_UncompressRecordBlock)->Unit(benchmark::kMillisecond);

// The peak heap of one load, reported as a counter in MiB.
void BM_LoadPeakHeap(benchmark::State& state) {
  const auto& bytes = Container();
  velmora::Windows1252TraceTextDecoder decoder;
  velmora::testing::FakeTokenSource tokens;
  double peakMiB = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse.load();
    heapPeak = before;
    {
      TraceDatabase db;
      velmora::LoadTraceDatabase(bytes.data(), bytes.size(), db, decoder, tokens);
    }
    peakMiB = static_cast<double>(heapPeak.load() - before) / (1024.0 * 1024.0);
  }
  state.counters["peak_mib"] = peakMiB;
}
BENCHMARK(BM_LoadPeakHeap)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Both timed benchmarks allocate megabytes per run; without this, glibc hands them fresh
  // mappings or reused heap by its own dynamic rules, and the first-touch page faults of a
  // fresh mapping (slow on virtual machines) land on one side or the other at random. Keep
  // large blocks on the heap so both sides measure their work alone.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
