// Throughput of the file digests against OpenSSL, and the cost of the whole fingerprint of a
// 4 MiB module against the digests it cannot avoid computing.
#include <benchmark/benchmark.h>

// The one-call MD5() and SHA1() are OpenSSL's fastest route: no context allocation or lookup.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/hash/md5.h"
#include "base/hash/sha1.h"
#include "core/pe_fixture.h"
#include "fingerprint/file_digests.h"

namespace velmora {
namespace {

// Every measured length fits in this one buffer.
const std::vector<std::uint8_t>& RandomMegabyte() {
  // Filled once, on the first call, and shared from then on. The fixed seed gives the same bytes
  // in every run, so our digests and OpenSSL's hash identical input.
  static const std::vector<std::uint8_t> buffer = [] {
    // 1,048,576 bytes, equal to the largest Arg registered below. A larger Arg needs a larger
    // buffer, because Throughput does not check the length.
    std::vector<std::uint8_t> bytes(std::size_t{1} << 20);
    std::mt19937 random(20);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  return buffer;
}

// The digest is a template parameter, so each lambda has its own type and can be inlined with no
// call through a pointer to blur the short lengths.
template <typename Digest>
void Throughput(benchmark::State& state, Digest digest) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::uint8_t* bytes = RandomMegabyte().data();
  for (auto _ : state) {
    auto result = digest(bytes, length);
    // Without this the unused digest could let the optimiser drop the hashing altogether.
    benchmark::DoNotOptimize(result);
  }
  // The total over all iterations, which the library divides by the time to report bytes per
  // second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void BM_Md5(benchmark::State& state) {
  Throughput(state, [](const std::uint8_t* bytes, std::size_t length) {
    return Md5Digest(bytes, length);
  });
}

void BM_Md5OpenSsl(benchmark::State& state) {
  Throughput(state, [](const std::uint8_t* bytes, std::size_t length) {
    // MD5() writes 16 bytes here. Returning the array by value gives this side the same shape as
    // the lambda for Md5Digest.
    Md5Bytes digest;
    MD5(bytes, length, digest.data());
    return digest;
  });
}

void BM_Sha1(benchmark::State& state) {
  Throughput(state, [](const std::uint8_t* bytes, std::size_t length) {
    return Sha1Digest(bytes, length);
  });
}

void BM_Sha1OpenSsl(benchmark::State& state) {
  Throughput(state, [](const std::uint8_t* bytes, std::size_t length) {
    Sha1Bytes digest;
    SHA1(bytes, length, digest.data());
    return digest;
  });
}

// 16 KiB and 1 MiB. The four benchmarks take the same two lengths, so their rates compare pair by
// pair.
BENCHMARK(BM_Md5)->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK(BM_Md5OpenSsl)->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK(BM_Sha1)->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK(BM_Sha1OpenSsl)->Arg(16 << 10)->Arg(1 << 20);

// A 4 MiB module whose first section with raw data holds most of the file, as a code section
// does.
constexpr std::uint32_t kSectionPointer = 0x400;
// 3,146,728 bytes. The extra 1000 keeps the size off a multiple of 64, so the last hash block
// holds only 40 bytes and the padding path runs too.
constexpr std::uint32_t kSectionSize = 3 * 1024 * 1024 + 1000;

const std::vector<std::uint8_t>& Module() {
  static const std::vector<std::uint8_t> image = [] {
    pe_fixture::Layout layout;
    layout.fileSize = 4 << 20;
    // Each entry is size, then file offset. The first section covers 1,024 to 3,147,752 and the
    // second takes the remaining 1,046,552 bytes, ending exactly at 4,194,304, the file size.
    layout.sections = {
        {kSectionSize, kSectionPointer},
        {(4 << 20) - kSectionPointer - kSectionSize, kSectionPointer + kSectionSize}};
    return pe_fixture::BuildImage(layout);
  }();
  return image;
}

void BM_FileDigests(benchmark::State& state) {
  const std::vector<std::uint8_t>& image = Module();
  // Checked once before timing: an empty sig1 means the section work was not done, and the loop
  // would then measure less than the full fingerprint. The return keeps the loop from starting
  // after the error.
  if (ComputeFileDigests(image.data(), image.size()).sig1.empty()) {
    state.SkipWithError("the module has no section digests");
    return;
  }
  for (auto _ : state) {
    FileDigests digests = ComputeFileDigests(image.data(), image.size());
    benchmark::DoNotOptimize(digests);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

void BM_WholeFileMd5(benchmark::State& state) {
  const std::vector<std::uint8_t>& image = Module();
  for (auto _ : state) {
    Md5Bytes digest = Md5Digest(image.data(), image.size());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

void BM_WholeFileSha1(benchmark::State& state) {
  const std::vector<std::uint8_t>& image = Module();
  for (auto _ : state) {
    Sha1Bytes digest = Sha1Digest(image.data(), image.size());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

// Hashes only the first section of the layout in Module(), using the same two constants, so a
// change to them moves both together.
void BM_FirstSectionMd5(benchmark::State& state) {
  const std::uint8_t* section = Module().data() + kSectionPointer;
  for (auto _ : state) {
    Md5Bytes digest = Md5Digest(section, kSectionSize);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSectionSize));
}

// No Arg here, as the module's size is fixed. Compare these four by time per iteration, since the
// last one processes fewer bytes.
BENCHMARK(BM_FileDigests);
BENCHMARK(BM_WholeFileMd5);
BENCHMARK(BM_WholeFileSha1);
BENCHMARK(BM_FirstSectionMd5);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
