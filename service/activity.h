// The counts per hour behind the console's charts: lookups, findings and unknown files, and
// the findings by detection name. Each instance adds up its own in memory and writes them
// to the database at every flush, where they are summed over every instance and kept for
// kActivityKeptHours.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "service/console_store.h"
#include "service/store.h"

namespace velmora::service {

class ActivityCounter {
 public:
  // One answered lookup at `now` (seconds since 1970): the detection name of each finding,
  // and its unknown files.
  void CountLookup(std::int64_t now, const std::vector<std::string>& found,
                   std::size_t unknownFiles);
  // Writes what is pending in one transaction; on failure it stays pending.
  bool Flush(ConsoleSession& console, std::int64_t now, std::string& error);

 private:
  std::mutex mutex_;
  std::map<std::int64_t, ActivityHour> hours_;
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> detections_;
};

}  // namespace velmora::service
