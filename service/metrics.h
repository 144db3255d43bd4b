// Counters of the service, rendered in the Prometheus text format at GET /metrics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora::service {

// The figures that live elsewhere (the unknown-file counter, the hash filter), as /metrics
// shows them.
struct MetricsGauges {
  std::size_t unknownPending = 0;
  std::size_t unknownPendingBytes = 0;
  std::uint64_t unknownFlushed = 0;
  std::uint64_t unknownDropped = 0;  // new files shed while the pending budget was full
  std::uint64_t unknownEvicted = 0;  // rows evicted to keep the table to its limit
  std::int64_t unknownRows = -1;     // the table's rows at the last count; -1 before it
  double longestFlushSeconds = 0;
  std::size_t bodyBytes = 0;       // bodies' bytes held by requests being read
  std::size_t maxConnections = 0;  // the limit in force
  std::uint64_t flushFailures = 0;
  std::int64_t filterListsVersion = 0;  // the lists version the hash filter was built at
  std::uint64_t filterHashes = 0;
  std::uint64_t filterBytes = 0;
  std::uint64_t filterRebuilds = 0;  // after the first build
  std::uint64_t filterFailures = 0;
  std::uint64_t filterStaleLookups = 0;  // lookups that found the filter behind the lists
};

class Metrics {
 public:
  // One finished request: its route ("version", "lookup", "metrics", "healthz", "other") and
  // status, and how long it took.
  void CountRequest(std::string_view route, int status, double seconds);
  // A refused request, by reason (body_limit, inflate_limit, bad_multipart, …).
  void CountRejected(std::string_view reason);
  void CountLookup(std::uint64_t sections, std::uint64_t findings, std::uint64_t unknown,
                   std::uint64_t ambiguous);
  void ConnectionOpened() { ++connections_; }
  void ConnectionClosed() { --connections_; }
  void ConnectionRefused() { ++connectionsRefused_; }

  // The text; the gauges that live elsewhere come in as arguments.
  std::string Render(const MetricsGauges& gauges) const;

 private:
  static constexpr std::array<double, 10> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                      0.025,  0.05,  0.1,    0.5,   2.5};
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, std::uint64_t> requests_;
  std::map<std::string, std::uint64_t> rejected_;
  std::array<std::uint64_t, kBuckets.size() + 1> durationBuckets_{};
  double durationSum_ = 0;
  std::uint64_t durationCount_ = 0;
  std::atomic<std::uint64_t> sections_{0}, findings_{0}, unknown_{0}, ambiguous_{0};
  std::atomic<std::int64_t> connections_{0};
  std::atomic<std::uint64_t> connectionsRefused_{0};
};

}  // namespace velmora::service
