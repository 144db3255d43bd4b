// The quarantine on Windows: the folder under the common application data folder, readable
// and writable only by the administrators and the local system account, the copies of
// files and registry entries, the listing and the restore.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_handle_win32.h"
#include "clean/quarantine.h"
#include "clean/quarantine_format.h"

namespace velmora {

// "%ProgramData%\Quintaro\Velmora\Quarantine", the folder created (with its access list) when
// `create` is set. Nothing, with `error` set, when the folder cannot be had or is not a plain
// folder (a link placed there would send the copies elsewhere).
std::optional<std::wstring> QuarantineFolder(bool create, std::u16string& error);

struct QuarantineListing {
  std::vector<QuarantineRun> runs;          // oldest first
  std::vector<std::u16string> errors;       // manifests that cannot be read: their items stay
  std::vector<std::u16string> damagedRuns;  // the ids of those runs
};
QuarantineListing ReadQuarantine(const std::wstring& folder);

// One cleaning run's copies. The manifest appears with the first saved item.
class WindowsQuarantine final : public Quarantine {
 public:
  // Purges what is too old or too much first; `purged` gets one line per purged run.
  WindowsQuarantine(std::wstring folder, std::vector<std::u16string>& purged);
  QuarantineResult Save(const QuarantineTarget& target) override;
  // Every copy of the batch into the pack, one flush, one manifest.
  std::vector<QuarantineResult> SaveAll(const std::vector<QuarantineTarget>& targets) override;

  const std::u16string& RunId() const { return run_.id; }
  const std::wstring& Folder() const { return folder_; }
  std::size_t ItemCount() const { return run_.items.size(); }

 private:
  QuarantineResult Prepare(const QuarantineTarget& target, QuarantineItem& item);
  QuarantineResult Append(QuarantineItem& item, const std::vector<std::uint8_t>* payload,
                          void* source);
  bool WriteManifest();
  bool MakeRoom(std::uint64_t size, std::u16string& reason);

  std::wstring folder_;
  QuarantineRun run_;
  std::vector<std::string> itemTexts_;   // run_.items as the manifest writes them
  std::vector<QuarantineItem> pending_;  // in the pack, not yet in the manifest
  std::uint64_t pendingSize_ = 0;
  UniqueFile pack_;
  std::uint64_t packSize_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::vector<QuarantineRunSize> others_;  // the runs before this one
  std::vector<std::u16string>* purged_;
};

// The quarantine of one cleaning run, or the reason why there is none (then nothing is
// removed). Made on the thread that cleans, right before the first location.
class CleaningQuarantine {
 public:
  CleaningQuarantine();
  CleaningQuarantine(const CleaningQuarantine&) = delete;
  CleaningQuarantine& operator=(const CleaningQuarantine&) = delete;

  Quarantine& Get() {
    return store_ ? static_cast<Quarantine&>(*store_) : static_cast<Quarantine&>(*unavailable_);
  }
  // The run's id once something was saved; empty before.
  std::u16string RunId() const;
  std::wstring Folder() const { return store_ ? store_->Folder() : std::wstring(); }
  // One line per purged run, and the reason when there is no quarantine.
  const std::vector<std::u16string>& Notes() const { return notes_; }

 private:
  std::vector<std::u16string> notes_;
  std::optional<WindowsQuarantine> store_;
  std::optional<UnavailableQuarantine> unavailable_;
};

// "/restore=": what became of one item.
struct RestoreResult {
  std::u16string itemId;
  std::u16string location;
  enum class Status { kRestored, kExists, kFailed } status = Status::kFailed;
  std::u16string reason;
};
// Puts back what `what` names (a run id, an item id or "all"); with `force` an existing file,
// key or value is overwritten. Restored items leave the quarantine.
std::vector<RestoreResult> RestoreFromQuarantine(const std::wstring& folder,
                                                 const QuarantineListing& listing,
                                                 std::u16string_view what, bool force);

// Seconds since 1970 (UTC) of now.
std::int64_t QuarantineNow();

}  // namespace velmora
