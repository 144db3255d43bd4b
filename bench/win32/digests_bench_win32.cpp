// Throughput of the file digests in the Windows build. Prints "name = value" lines in MB/s
// (10^6 bytes a second) for scripts/bench_digests.py, which sets them against OpenSSL.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/hash/md5.h"
#include "base/hash/sha1.h"

namespace {

// Measures how fast MD5 and SHA-1 run over 16 KiB and 1 MiB of fixed pseudo-random bytes. Both
// digests are first checked against the known results for "abc", and a mismatch ends the program
// with 1 before any timing. Each measurement then finds a call count that fills about 0.2 s and
// keeps the best rate of seven runs. The first byte of each timed digest is stored in this
// volatile variable, so the compiler cannot drop the calls as unused.
volatile std::uint8_t g_sink;

double Elapsed(const LARGE_INTEGER& start, const LARGE_INTEGER& end,
               const LARGE_INTEGER& frequency) {
  return static_cast<double>(end.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

template <typename Digest>
double TimeCalls(const std::uint8_t* bytes, std::size_t length, std::size_t calls, Digest digest) {
  LARGE_INTEGER frequency;
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  for (std::size_t i = 0; i < calls; ++i) g_sink = digest(bytes, length)[0];
  QueryPerformanceCounter(&end);
  return Elapsed(start, end, frequency);
}

// The best of several runs of about 0.2 s each.
template <typename Digest>
double BestMegabytesPerSecond(const std::vector<std::uint8_t>& buffer, std::size_t length,
                              Digest digest) {
  std::size_t calls = 1;
  double seconds = TimeCalls(buffer.data(), length, calls, digest);
  while (seconds < 0.02) {
    calls *= 2;
    seconds = TimeCalls(buffer.data(), length, calls, digest);
  }
  // Scales the trial run to 0.2 s: 64 calls in 0.03 s give 426.7, cut to 426, plus 1. The added
  // one keeps the count above zero when a single call takes longer than 0.2 s.
  calls = static_cast<std::size_t>(static_cast<double>(calls) * 0.2 / seconds) + 1;
  double best = 0;
  for (int run = 0; run < 7; ++run) {
    seconds = TimeCalls(buffer.data(), length, calls, digest);
    const double rate = static_cast<double>(calls) * static_cast<double>(length) / seconds / 1e6;
    if (rate > best) best = rate;
  }
  return best;
}

bool SelfCheck() {
  const velmora::Md5Bytes md5 = velmora::Md5Digest("abc", 3);
  const velmora::Sha1Bytes sha1 = velmora::Sha1Digest("abc", 3);
  // The comparison is case-sensitive: Md5Text has to give lower-case hex and Sha1Text upper-case.
  return velmora::Md5Text(md5) == u"900150983cd24fb0d6963f7d28e17f72" &&
         velmora::Sha1Text(sha1) == u"A9993E364706816ABA3E25717850C26C9CD0D89D";
}

}  // namespace

int main() {
  if (!SelfCheck()) {
    std::fprintf(stderr, "digests of \"abc\" are wrong: not timing them\n");
    return 1;
  }
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  std::uint32_t state = 20;
  for (std::uint8_t& byte : buffer) {
    // Wraps modulo 2^32, and the fixed seed gives the same bytes on each start, the first being
    // 62. The top byte is used because the low bits of such a generator repeat after short
    // periods.
    state = state * 1664525 + 1013904223;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  const auto md5 = [](const std::uint8_t* bytes, std::size_t length) {
    return velmora::Md5Digest(bytes, length);
  };
  const auto sha1 = [](const std::uint8_t* bytes, std::size_t length) {
    return velmora::Sha1Digest(bytes, length);
  };
  std::printf("md5_16k_mbps = %.1f\n", BestMegabytesPerSecond(buffer, 16 << 10, md5));
  std::printf("md5_1m_mbps = %.1f\n", BestMegabytesPerSecond(buffer, 1 << 20, md5));
  std::printf("sha1_16k_mbps = %.1f\n", BestMegabytesPerSecond(buffer, 16 << 10, sha1));
  std::printf("sha1_1m_mbps = %.1f\n", BestMegabytesPerSecond(buffer, 1 << 20, sha1));
  return 0;
}
