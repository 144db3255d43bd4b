// The counts per hour behind the console's charts: lookups, findings and unknown files, and
// the findings by detection name. Each instance adds up its own in memory and writes them
// to the database at every flush, where they are summed over every instance and kept for
// kActivityKeptHours.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "service/console_store.h"
#include "service/store.h"

namespace velmora::service {

class ActivityCounter {
 public:
  // One answered lookup at `now` (seconds since 1970): its answer text ("[n]\r\nfound=NAME"
  // per finding) and its unknown files.
  void CountLookup(std::int64_t now, std::string_view answer, std::size_t unknownFiles);
  // Writes what is pending in one transaction; on failure it stays pending.
  bool Flush(ConsoleSession& console, std::int64_t now, std::string& error);

 private:
  std::mutex mutex_;
  std::map<std::int64_t, ActivityHour> hours_;
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> detections_;
};

// A thread that flushes the counter every interval and once more when stopped.
class ActivityFlusher {
 public:
  ActivityFlusher(Store& store, ActivityCounter& counter, int intervalMs);
  ~ActivityFlusher();  // stops and flushes
  void Stop();
  std::uint64_t Failures() const { return failures_.load(); }

 private:
  void Run();
  Store& store_;
  ActivityCounter& counter_;
  int intervalMs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<std::uint64_t> failures_{0};
  std::thread thread_;
};

}  // namespace velmora::service
