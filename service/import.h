// The data files of the hash lists, in the service's own CSV forms:
//   known-bad: "hash,name,source" then one row per hash;
//   allow-list: "hash,source" then one row per hash.
// Fields hold no commas or quotes. A file is checked whole before anything is written.
#pragma once

#include <string>
#include <vector>

#include "service/store.h"

namespace velmora::service {

// Reads one file into entries; false with `error` ("file:line: reason") on the first bad row.
bool ReadListFile(const std::string& path, std::vector<ListedHash>& entries, std::string& error);

}  // namespace velmora::service
