/*
 * Keeps running totals in memory and writes them, together with figures handed in by the caller,
 * as one Prometheus text page. Request tallies, rejections and the duration histogram share one
 * mutex, which Render holds while it formats, so a request's count and its duration reach the page
 * together. Lookup and connection figures are atomics outside that lock, so a page can show one of
 * them slightly ahead of another. Rendering resets nothing.
 */
#include "service/metrics.h"

#include <cstdio>

namespace velmora::service {

void Metrics::CountRequest(std::string_view route, int status, double seconds) {
  std::lock_guard lock(mutex_);
  // The first use of a pair creates its entry at zero, and entries are not removed. Each distinct
  // route and status is one more series, so the route must come from a small set of names, not
  // from the raw path.
  ++requests_[{std::string(route), status}];
  std::size_t bucket = 0;
  while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
  // Bounds are inclusive: 0.005 s and 0.003 s both stop at index 3 (bound 0.005). A 3 s request
  // passes all ten bounds and lands at index 10, the extra slot for +Inf.
  ++durationBuckets_[bucket];
  durationSum_ += seconds;
  ++durationCount_;
}

void Metrics::CountRejected(std::string_view reason) {
  std::lock_guard lock(mutex_);
  ++rejected_[std::string(reason)];
}

void Metrics::CountLookup(std::uint64_t sections, std::uint64_t findings, std::uint64_t unknown,
                          std::uint64_t ambiguous) {
  // Four separate atomic additions without the mutex: lookups do not wait for a page being
  // rendered.
  sections_ += sections;
  findings_ += findings;
  unknown_ += unknown;
  ambiguous_ += ambiguous;
}

std::string Metrics::Render(const MetricsGauges& gauges) const {
  auto number = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return std::string(text);
  };
  std::string out;
  std::lock_guard lock(mutex_);
  out += "# HELP lookupd_requests_total Requests answered, by route and status.\n";
  out += "# TYPE lookupd_requests_total counter\n";
  // Labels are written without escaping, so routes and reasons must hold no quote, backslash or
  // line break.
  for (const auto& [key, count] : requests_) {
    out += "lookupd_requests_total{route=\"" + key.first + "\",status=\"" +
           std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
  }
  out += "# HELP lookupd_rejected_total Requests refused, by reason.\n";
  out += "# TYPE lookupd_rejected_total counter\n";
  for (const auto& [reason, count] : rejected_) {
    out += "lookupd_rejected_total{reason=\"" + reason + "\"} " + std::to_string(count) + "\n";
  }
  out += "# HELP lookupd_request_duration_seconds Time from a complete request to its answer.\n";
  out += "# TYPE lookupd_request_duration_seconds histogram\n";
  std::uint64_t cumulative = 0;
  // The format wants cumulative buckets, while the array holds separate ones: stored 2, 1, 0
  // prints as 2, 3, 3. The last round prints +Inf, which equals the count below because both grow
  // under the same lock.
  for (std::size_t i = 0; i <= kBuckets.size(); ++i) {
    cumulative += durationBuckets_[i];
    const std::string bound = i < kBuckets.size() ? number(kBuckets[i]) : "+Inf";
    out += "lookupd_request_duration_seconds_bucket{le=\"" + bound + "\"} " +
           std::to_string(cumulative) + "\n";
  }
  out += "lookupd_request_duration_seconds_sum " + number(durationSum_) + "\n";
  out += "lookupd_request_duration_seconds_count " + std::to_string(durationCount_) + "\n";
  const std::pair<const char*, std::uint64_t> counters[] = {
      {"lookupd_sections_total", sections_.load()},
      {"lookupd_findings_total", findings_.load()},
      {"lookupd_unknown_files_total", unknown_.load()},
      {"lookupd_ambiguous_sections_total", ambiguous_.load()},
      {"lookupd_connections_refused_total", connectionsRefused_.load()},
      {"lookupd_unknown_flushed_total", gauges.unknownFlushed},
      {"lookupd_unknown_dropped_total", gauges.unknownDropped},
      {"lookupd_unknown_evicted_total", gauges.unknownEvicted},
      {"lookupd_unknown_flush_failures_total", gauges.flushFailures},
      {"lookupd_hash_filter_rebuilds_total", gauges.filterRebuilds},
      {"lookupd_hash_filter_rebuild_failures_total", gauges.filterFailures},
      {"lookupd_hash_filter_stale_lookups_total", gauges.filterStaleLookups},
  };
  for (const auto& [name, value] : counters) {
    out += std::string("# TYPE ") + name + " counter\n" + name + " " + std::to_string(value) + "\n";
  }
  // Signed, unlike the counters, because a level can be negative: unknownRows is -1 until the
  // first count.
  const std::pair<const char*, std::int64_t> levels[] = {
      {"lookupd_connections", connections_.load()},
      {"lookupd_unknown_pending", static_cast<std::int64_t>(gauges.unknownPending)},
      {"lookupd_unknown_pending_bytes", static_cast<std::int64_t>(gauges.unknownPendingBytes)},
      {"lookupd_unknown_rows", gauges.unknownRows},
      {"lookupd_body_bytes", static_cast<std::int64_t>(gauges.bodyBytes)},
      {"lookupd_max_connections", static_cast<std::int64_t>(gauges.maxConnections)},
      {"lookupd_hash_filter_lists_version", gauges.filterListsVersion},
      {"lookupd_hash_filter_hashes", static_cast<std::int64_t>(gauges.filterHashes)},
      {"lookupd_hash_filter_bytes", static_cast<std::int64_t>(gauges.filterBytes)},
  };
  for (const auto& [name, value] : levels) {
    out += std::string("# TYPE ") + name + " gauge\n" + name + " " + std::to_string(value) + "\n";
  }
  out += "# HELP lookupd_unknown_flush_seconds_max The longest write of the unknown-file counts.\n";
  out += "# TYPE lookupd_unknown_flush_seconds_max gauge\n";
  out += "lookupd_unknown_flush_seconds_max " + number(gauges.longestFlushSeconds) + "\n";
  return out;
}

}  // namespace velmora::service
