// Workers for the tests of the passes that run on the platform's threads: standard threads,
// optionally fewer than asked for (none at all with a start limit of 0).
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "fingerprint/workers.h"

namespace velmora {

class StdThreadWorkers final : public FileWorkers {
 public:
  std::size_t startLimit = 1000;
  std::size_t Start(std::size_t count, std::function<void()> body) override {
    for (std::size_t i = 0; i < count && i < startLimit; ++i) threads_.emplace_back(body);
    return threads_.size();
  }
  void Join() override {
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace velmora
