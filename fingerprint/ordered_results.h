// Results that workers finish in any order, taken by one reader in index order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

// One slot per index. Each index is put once, by any thread, and taken once by the reader,
// which waits for it; a slot is emptied when it is taken, so the results kept are only those
// finished ahead of the reader.
template <typename T>
class OrderedResults {
 public:
  explicit OrderedResults(std::size_t count) : slots_(count) {}

  void Put(std::size_t index, T value) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      slots_[index] = std::move(value);
    }
    ready_.notify_one();
  }

  T Take(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return slots_[index].has_value(); });
    T value = std::move(*slots_[index]);
    slots_[index].reset();
    return value;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::optional<T>> slots_;
};

}  // namespace velmora
