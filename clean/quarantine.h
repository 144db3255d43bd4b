// The quarantine: what a cleaning removes is saved first, so that every removal can be put
// back. The removal engine asks for a copy through `Quarantine` right before it deletes; the
// copy is on disk, flushed and listed in its run's manifest before the call returns.
//
// Stored form, one folder for all runs:
//   run-<run id>.json            the manifest of one cleaning run (see quarantine_format.h)
//   <run id>.pack                the run's saved locations, one record after the other:
//                                kQuarantineItemMagic, then the payload XORed with a key
//                                stream of the item's own random key, so that no stored copy
//                                can run or be taken for what it was
// A file's payload is its bytes; a registry key's or value's payload is the JSON form of
// SavedKey or SavedValue (quarantine_format.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/registry_root.h"
#include "detection/detection_list.h"

namespace velmora {

// One location to save. Registry locations come split, in the view that will be removed.
struct QuarantineTarget {
  LocationKind kind = LocationKind::kFile;
  std::u16string location;   // the location text as it was found
  std::u16string detection;  // the name it was found under
  RegistryRoot root = RegistryRoot::kLocalMachine;
  RegistryView view = RegistryView::k32;
  std::u16string subkeyPath;  // registry locations: ends with a backslash
  std::u16string valueName;   // registry values

  bool operator==(const QuarantineTarget&) const = default;
};

struct QuarantineResult {
  enum class Status {
    kSaved,   // on disk and in the manifest: the location may go
    kAbsent,  // there is nothing at the location to save (or to remove)
    kFailed,  // no copy: the location must stay
  };
  Status status = Status::kFailed;
  std::u16string itemId;  // kSaved
  std::u16string reason;  // kFailed: what the user is told
};

class Quarantine {
 public:
  virtual ~Quarantine() = default;
  virtual QuarantineResult Save(const QuarantineTarget& target) = 0;
  // Several at once, results in order: a store may then flush and list them in one step.
  virtual std::vector<QuarantineResult> SaveAll(const std::vector<QuarantineTarget>& targets) {
    std::vector<QuarantineResult> results;
    for (const QuarantineTarget& target : targets) results.push_back(Save(target));
    return results;
  }
};

// A quarantine that cannot be had (its folder cannot be made): nothing is saved, so nothing
// is removed, and every location says why.
class UnavailableQuarantine final : public Quarantine {
 public:
  explicit UnavailableQuarantine(std::u16string reason) : reason_(std::move(reason)) {}
  QuarantineResult Save(const QuarantineTarget&) override {
    return {QuarantineResult::Status::kFailed, {}, reason_};
  }

 private:
  std::u16string reason_;
};

}  // namespace velmora
