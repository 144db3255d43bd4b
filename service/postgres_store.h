// The PostgreSQL engine of the store (store.h), through libpq: several service instances
// share one database.
#pragma once

#include <memory>
#include <string>

#include "service/store.h"

namespace velmora::service {

// `conninfo` is a libpq connection string or URI.
std::unique_ptr<Store> MakePostgresStore(std::string conninfo);

}  // namespace velmora::service
