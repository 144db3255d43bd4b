/*
 * Turns a CSV file of listed hashes into entries ready for the store. The header line decides
 * which list the whole file belongs to and how many fields a row must have. Each row is then
 * split, its hash and name are checked by the functions of hashes.h, and the first bad row ends
 * the read with its place in the error.
 */
#include "service/import.h"

#include <fstream>
#include <string_view>

#include "service/hashes.h"

namespace velmora::service {

namespace {

// The fields are views into `line`, valid only while it is unchanged. Empty fields count: "a,,b"
// gives three and "a," gives two, so a missing value still fills its column.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

}  // namespace

bool ReadListFile(const std::string& path, std::vector<ListedHash>& entries, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  if (!std::getline(in, line)) {
    error = path + ": empty file";
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  HashList list;
  if (line == "hash,name,source") {
    list = HashList::kBad;
  } else if (line == "hash,source") {
    list = HashList::kAllowed;
  } else {
    error = path + ":1: expected the header hash,name,source or hash,source";
    return false;
  }
  const std::size_t columns = list == HashList::kBad ? 3 : 2;
  // Rows gather here and reach `entries` only after the last one passes, so a refused file leaves
  // the caller's entries as they were.
  std::vector<ListedHash> read;
  for (int number = 2; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    const std::vector<std::string_view> fields = Split(line);
    if (fields.size() != columns) {
      error = where + "expected " + std::to_string(columns) + " fields";
      return false;
    }
    ListedHash entry;
    entry.list = list;
    const auto hash = NormalizeAnyHash(fields[0]);
    if (!hash) {
      error = where + "not an MD5 or SHA-1: " + std::string(fields[0]);
      return false;
    }
    entry.hash = *hash;
    if (list == HashList::kBad) {
      if (!IsValidMalwareName(fields[1])) {
        error = where + "a name is 1 to 259 printable ASCII characters";
        return false;
      }
      entry.name = fields[1];
    }
    // The source is the last column in both forms: index 2 for known-bad, 1 for the allow-list.
    entry.source = fields[columns - 1];
    if (entry.source.empty()) {
      error = where + "no source";
      return false;
    }
    read.push_back(std::move(entry));
  }
  entries.insert(entries.end(), std::make_move_iterator(read.begin()),
                 std::make_move_iterator(read.end()));
  return true;
}

}  // namespace velmora::service
