// The SQLite engine of the store (store.h).
#pragma once

#include <memory>
#include <string>

#include "service/store.h"

namespace velmora::service {

std::unique_ptr<Store> MakeSqliteStore(std::string path);

}  // namespace velmora::service
