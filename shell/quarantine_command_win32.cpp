/*
 * Lists the quarantine or restores from it for the command line, and turns the outcome into an
 * exit code. RunQuarantineCommand resolves the folder first and passes it to List or Restore,
 * which each read the quarantine anew and write their lines through Say. Errors met while reading
 * are printed after the items and make the code 2 even when every item went well.
 */
#include "shell/quarantine_command_win32.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "base/diagnostics_win32.h"
#include "base/wide_text_win32.h"
#include "clean/quarantine_win32.h"

namespace velmora {

namespace {

constexpr int kDone = 0;
constexpr int kNotAll = 2;

void Say(const std::u16string& line) { WriteDiagnosticLine(line); }

std::u16string Number(unsigned long long value) { return ToUtf16(std::to_wstring(value)); }

// Seconds since 1970 become the 100-nanosecond units since 1601 that FILETIME counts; the added
// constant is the distance between the two epochs. 0 gives "1970-01-01 00:00:00 UTC".
std::u16string UtcText(std::int64_t seconds) {
  const std::uint64_t units =
      static_cast<std::uint64_t>(seconds) * 10000000ull + 116444736000000000ull;
  const FILETIME time = {static_cast<DWORD>(units & 0xFFFFFFFFu), static_cast<DWORD>(units >> 32)};
  SYSTEMTIME utc = {};
  // A negative time has already wrapped in the unsigned sum above, so it is turned away here
  // before the system could read it as some other date.
  if (seconds < 0 || !FileTimeToSystemTime(&time, &utc)) return u"?";
  wchar_t text[40];
  std::swprintf(text, 40, L"%04u-%02u-%02u %02u:%02u:%02u UTC", utc.wYear, utc.wMonth, utc.wDay,
                utc.wHour, utc.wMinute, utc.wSecond);
  return ToUtf16(text);
}

std::u16string KindText(LocationKind kind) {
  switch (kind) {
    case LocationKind::kFile:
      return u"file";
    case LocationKind::kRegistryValue:
      return u"registry value";
    case LocationKind::kRegistryKey:
      return u"registry key";
  }
  return u"file";
}

int List(const std::wstring& folder) {
  const QuarantineListing listing = ReadQuarantine(folder);
  Say(u"quarantine: " + ToUtf16(folder) + u", " + Number(listing.runs.size()) + u" runs");
  for (const QuarantineRun& run : listing.runs) {
    Say(u"run " + run.id + u"\t" + UtcText(run.created) + u"\t" + Number(run.items.size()) +
        u" items\t" + Number(run.StoredSize()) + u" bytes stored");
    for (const QuarantineItem& item : run.items) {
      // Files show the size recorded for the file, registry items the size of their stored copy,
      // so the item sizes need not add up to the run's "bytes stored".
      const std::uint64_t size =
          item.kind == LocationKind::kFile ? item.file.size : item.storedSize;
      Say(u"item " + item.id + u"\t" + UtcText(run.created) + u"\t" + item.detection + u"\t" +
          KindText(item.kind) + u"\t" + item.location + u"\t" + Number(size) + u" bytes");
    }
  }
  for (const std::u16string& error : listing.errors) Say(u"error: " + error);
  return listing.errors.empty() ? kDone : kNotAll;
}

int Restore(const std::wstring& folder, std::u16string_view what, bool force) {
  const QuarantineListing listing = ReadQuarantine(folder);
  const std::vector<RestoreResult> results = RestoreFromQuarantine(folder, listing, what, force);
  // One refused item sets the code to 2 but does not stop the loop: with two of three restored,
  // all three are reported and the last line says "2 of 3".
  int code = kDone;
  std::uint32_t restored = 0;
  for (const RestoreResult& result : results) {
    if (result.status == RestoreResult::Status::kRestored) {
      ++restored;
      Say(u"restored: " + result.itemId + u"\t" + result.location);
    } else {
      code = kNotAll;
      Say(u"not restored: " + result.itemId + u"\t" + result.location + u"\t" + result.reason);
    }
  }
  for (const std::u16string& error : listing.errors) Say(u"error: " + error);
  // "all" over an empty quarantine has done all it was asked; an id nobody has is a mistake.
  const bool all = what.size() == 3 && (what[0] | 0x20) == u'a' && (what[1] | 0x20) == u'l' &&
                   (what[2] | 0x20) == u'l';
  // Or-ing 0x20 folds ASCII capitals, so "ALL" and "All" count as "all" too.
  if (results.empty() && !all) {
    Say(u"error: nothing in the quarantine is called " + std::u16string(what));
    code = kNotAll;
  }
  if (!listing.errors.empty()) code = kNotAll;
  Say(u"restore: " + Number(restored) + u" of " + Number(results.size()) + u" put back");
  return code;
}

}  // namespace

int RunQuarantineCommand(const UnattendedOptions& options) {
  std::u16string error;
  const std::optional<std::wstring> folder = QuarantineFolder(false, error);
  if (!folder) {
    // Never made: nothing was ever saved.
    if (options.listQuarantine) {
      Say(u"quarantine: empty (" + error + u")");
      return kDone;
    }
    // A restore with no folder fails, unlike the listing above, because nothing can be put back.
    Say(u"error: " + error);
    return kNotAll;
  }
  // The listing wins when both are asked for. Otherwise `restore` is dereferenced, so the caller
  // must have set it whenever listQuarantine is false.
  return options.listQuarantine ? List(*folder) : Restore(*folder, *options.restore, options.force);
}

}  // namespace velmora
