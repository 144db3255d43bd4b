/*
 * Lookups are added up per hour in two maps under one mutex, and Flush hands the totals to the
 * database. It swaps both maps out whole, so counting goes on while the write runs without the
 * lock. If the write fails, the totals are added back rather than assigned, because the same hour
 * may have grown meanwhile.
 */
#include "service/activity.h"

#include <vector>

namespace velmora::service {

void ActivityCounter::CountLookup(std::int64_t now, const std::vector<std::string>& found,
                                  std::size_t unknownFiles) {
  const std::int64_t hour = now / 3600;
  std::lock_guard lock(mutex_);
  ActivityHour& counts = hours_[hour];
  counts.hour = hour;
  ++counts.lookups;
  counts.unknownFiles += static_cast<std::int64_t>(unknownFiles);
  counts.findings += static_cast<std::int64_t>(found.size());
  // A name that occurs twice in found counts twice, which keeps the sum over names equal to
  // counts.findings.
  for (const std::string& name : found) ++detections_[{hour, name}];
}

bool ActivityCounter::Flush(ConsoleSession& console, std::int64_t now, std::string& error) {
  decltype(hours_) hours;
  decltype(detections_) detections;
  {
    std::lock_guard lock(mutex_);
    hours.swap(hours_);
    detections.swap(detections_);
  }
  // No hours means no detections either: CountLookup makes the hour's entry under the same lock
  // before it adds a name.
  if (hours.empty()) return true;  // old hours are pruned with the next counts
  std::vector<ActivityHour> hourRows;
  std::vector<DetectionHour> detectionRows;
  for (const auto& [hour, counts] : hours) hourRows.push_back(counts);
  for (const auto& [key, findings] : detections) {
    detectionRows.push_back({key.first, key.second, findings});
  }
  const std::int64_t pruneBefore = now / 3600 - kActivityKeptHours;
  if (console.AddActivity(hourRows, detectionRows, pruneBefore, error)) return true;
  // Back into the pending counts, added to what arrived meanwhile.
  std::lock_guard lock(mutex_);
  for (const auto& [hour, counts] : hours) {
    ActivityHour& into = hours_[hour];
    into.hour = hour;
    into.lookups += counts.lookups;
    into.findings += counts.findings;
    into.unknownFiles += counts.unknownFiles;
  }
  for (auto& [key, findings] : detections) detections_[key] += findings;
  return false;
}

}  // namespace velmora::service
