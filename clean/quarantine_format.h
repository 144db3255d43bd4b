// The quarantine's stored form, without the file system: the manifest of a run, the saved
// registry trees, the item encoding, the limits and which runs a purge takes.
//
// A manifest (UTF-8 JSON, written to a temporary name and renamed over the old one):
//   { "format": 1, "run": "<run id>", "created": <seconds since 1970, UTC>,
//     "items": [ { "id", "kind": "file" | "registry value" | "registry key", "location",
//                  "detection", "stored" (the pack's name), "offset", "storedSize" (the
//                  record in the pack, the magic included), "key" (32 hex
//                  digits), files: "size", "attributes", "creationTime", "lastAccessTime",
//                  "lastWriteTime" (FILETIME units), "md5", "sha1"; registry: "view": 32 | 64
//                  }, ... ] }
// Texts are UTF-8; a text that is not well-formed UTF-16 (a lone surrogate) is stored
// instead as the hexadecimal form of its UTF-16 units under the name with "Units" appended,
// so that every name comes back exactly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time_text.h"
#include "base/registry_root.h"
#include "detection/detection_list.h"

namespace velmora {

// 256 MiB: a larger object is neither saved nor removed.
inline constexpr std::uint64_t kQuarantineItemLimit = 256ull << 20;
// 2 GiB for all runs together, and 90 days for each.
inline constexpr std::uint64_t kQuarantineTotalLimit = 2ull << 30;
inline constexpr std::int64_t kQuarantineKeepSeconds = 90ll * 24 * 60 * 60;

// The first bytes of every item record (and so of every pack); it can never start with "MZ".
inline constexpr std::array<std::uint8_t, 8> kQuarantineItemMagic = {'V', 'Q', 'I', 'T',
                                                                     'E', 'M', '1', '\n'};

using QuarantineKey = std::array<std::uint8_t, 16>;

struct QuarantineFileFacts {
  std::uint64_t size = 0;
  std::uint32_t attributes = 0;
  std::uint64_t creationTime = 0;  // FILETIME units
  std::uint64_t lastAccessTime = 0;
  std::uint64_t lastWriteTime = 0;
  std::u16string md5;   // lower-case hex
  std::u16string sha1;  // upper-case hex
};

struct QuarantineItem {
  std::u16string id;
  LocationKind kind = LocationKind::kFile;
  std::u16string location;
  std::u16string detection;
  RegistryView view = RegistryView::k32;  // registry items
  std::u16string stored;                  // the pack's name in the quarantine folder
  std::uint64_t offset = 0;               // where the item's record starts in the pack
  std::uint64_t storedSize = 0;           // the record's size, the magic included
  QuarantineKey key{};
  QuarantineFileFacts file;  // files
};

struct QuarantineRun {
  std::u16string id;
  std::int64_t created = 0;  // seconds since 1970, UTC
  std::vector<QuarantineItem> items;

  std::uint64_t StoredSize() const;
};

std::string QuarantineManifestJson(const QuarantineRun& run);
// The same from the items' own texts (QuarantineItemJson), so that a run that adds one item
// at a time writes its manifest without forming every earlier entry again.
std::string QuarantineItemJson(const QuarantineItem& item);
std::string QuarantineManifestText(const QuarantineRun& run,
                                   const std::vector<std::string>& itemTexts);
// Nothing, with `error` set, when the text is not a manifest this program wrote.
std::optional<QuarantineRun> ParseQuarantineManifest(std::string_view json, std::u16string& error);

// A registry value as saved: its name ("" is the default value), type and raw data.
struct SavedValue {
  std::u16string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

// A registry key with everything below it. The top key's name is not used.
struct SavedKey {
  std::u16string name;
  std::vector<SavedValue> values;
  std::vector<SavedKey> subkeys;
};

std::string SavedValueJson(const SavedValue& value);
std::optional<SavedValue> ParseSavedValue(std::string_view json);
std::string SavedKeyJson(const SavedKey& key);
// Also refuses a tree nested deeper than the registry allows (512 levels).
std::optional<SavedKey> ParseSavedKey(std::string_view json);

// The key stream an item is XORed with; applying it twice gives the plain bytes back. One
// cipher per item, fed the payload in order, in pieces of any size.
class QuarantineCipher {
 public:
  explicit QuarantineCipher(const QuarantineKey& key);
  void Apply(std::uint8_t* bytes, std::size_t size);

 private:
  std::uint64_t NextWord();
  std::uint64_t state_[2];
  std::uint64_t word_ = 0;
  unsigned used_ = 8;
};

// "20270102-031500-1a2b3c4d": the UTC time of the run and a random part. Ids sort by time.
std::u16string QuarantineRunId(const CalendarTime& utc, std::uint32_t random);
// "<run id>-<n>", n from 1.
std::u16string QuarantineItemId(std::u16string_view runId, std::size_t number);
std::u16string QuarantineManifestName(std::u16string_view runId);  // "run-<run id>.json"
// The run id of a manifest's file name; nothing for any other name.
std::optional<std::u16string> RunIdOfManifestName(std::u16string_view name);
bool IsQuarantineId(std::u16string_view id);  // letters, digits and '-' only, not empty

// The runs a purge takes, oldest first: every run older than the keeping time, and then the
// oldest runs until the rest, with `incomingSize` more, fits into the total limit. The run
// named `keep` (the one being written) is never taken. Indexes into `runs`.
struct QuarantineRunSize {
  std::u16string id;
  std::int64_t created = 0;
  std::uint64_t size = 0;
};
std::vector<std::size_t> SelectRunsToPurge(const std::vector<QuarantineRunSize>& runs,
                                           std::int64_t now, std::uint64_t incomingSize,
                                           std::u16string_view keep);

// What "/restore=" names: a run id, an item id, or "all" (any case).
struct RestorePick {
  std::size_t run;
  std::size_t item;
};
std::vector<RestorePick> SelectForRestore(const std::vector<QuarantineRun>& runs,
                                          std::u16string_view what);

// The UTF-8 form of a text, for the manifest and the listing; U+FFFD for a lone surrogate.
std::string QuarantineUtf8(std::u16string_view text);

}  // namespace velmora
