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
  std::string Render(std::size_t unknownPending, std::uint64_t unknownFlushed,
                     std::uint64_t unknownDropped, std::uint64_t flushFailures) const;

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
