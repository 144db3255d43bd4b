// The SQLite engine of the store (store.h).
#pragma once

#include <memory>
#include <string>

#include "service/store.h"

namespace velmora::service {

// Tests and benchmarks make their databases here: by default a missing file is created.
std::unique_ptr<Store> MakeSqliteStore(std::string path,
                                       const StoreOptions& options = StoreOptions{true, {}});

}  // namespace velmora::service
