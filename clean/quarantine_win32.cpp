// The order that keeps a killed run consistent: an item file is written and flushed first,
// then the manifest that names it is written beside and renamed over the old one, and only
// then does the engine delete the original. A run killed in between leaves an unlisted item
// file or a listed item whose original is still there, never a removed location without a
// copy. Restoring goes the other way: the original comes back first, then the manifest
// forgets the item, then its file goes.
#include "clean/quarantine_win32.h"

#include <windows.h>

#include <process.h>

#include <aclapi.h>
#include <bcrypt.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "base/hash/md5.h"
#include "base/hash/sha1.h"
#include "base/registry_root_win32.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "clean/removal_engine.h"

namespace velmora {

namespace {

// The unit of file reading and writing, 1 MiB. Append also takes a read shorter than this as the
// end of the file.
constexpr DWORD kChunk = 1u << 20;
// The limit for reading a live key. It has to be no larger than the one in the stored form's
// parser, or a key could be saved and removed that ParseSavedKey then refuses to give back.
constexpr int kMaxKeyDepth = 512;
// Only the administrators and the local system account, nothing inherited from above.
constexpr wchar_t kQuarantineAccess[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
// For opening files that are to be saved or compared: a program that holds the file open for
// writing or deletion does not by itself make the open fail.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attributes SetFileAttributesW can give back.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_TEMPORARY;

std::u16string Number(unsigned long long value) { return ToUtf16(std::to_wstring(value)); }

// A full drive gets words of its own, since the user can act on it; other errors keep their
// number.
std::u16string WindowsError(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
    return u"the quarantine's drive is full";
  }
  return u"Windows error " + Number(error);
}

std::uint64_t FileTimeValue(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOf(std::uint64_t value) {
  return {static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

// Without an algorithm handle the call needs the flag for the system's preferred generator. Append
// refuses to save when this fails, because the key of an item must be random.
bool RandomBytes(void* bytes, std::size_t size) {
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(bytes),
                                        static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// Writes in pieces of at most 1 MiB. A write that succeeds but takes fewer bytes than asked counts
// as a full disk, so success means that every byte was accepted. Size 0 succeeds without a write.
DWORD WriteAll(HANDLE file, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, kChunk));
    DWORD done = 0;
    if (!WriteFile(file, at, chunk, &done, nullptr)) return GetLastError();
    if (done != chunk) return ERROR_DISK_FULL;
    at += done;
    size -= done;
  }
  return ERROR_SUCCESS;
}

// The whole file, or nothing.
std::optional<std::vector<std::uint8_t>> ReadSmallFile(const std::wstring& path,
                                                       std::uint64_t limit) {
  UniqueFile file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  LARGE_INTEGER size = {};
  // The limit is checked before the buffer is made, so an oversized file costs no memory. An empty
  // file gives an empty vector, which is not the same as failure.
  if (!GetFileSizeEx(file.Get(), &size) || static_cast<std::uint64_t>(size.QuadPart) > limit) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    DWORD done = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - offset, kChunk));
    // A read of 0 bytes before the measured size means that the file became shorter; without this
    // test the loop would not end.
    if (!ReadFile(file.Get(), bytes.data() + offset, chunk, &done, nullptr) || done == 0) {
      return std::nullopt;
    }
    offset += done;
  }
  return bytes;
}

// Written to "<path>.tmp", flushed, and renamed over `path`.
DWORD WriteFileAtomically(const std::wstring& path, const std::string& text) {
  const std::wstring temporary = path + L".tmp";
  UniqueFile file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  DWORD error = WriteAll(file.Get(), text.data(), text.size());
  if (error == ERROR_SUCCESS && !FlushFileBuffers(file.Get())) error = GetLastError();
  // The handle was opened without sharing, so the rename would fail while it is open.
  file.Reset();
  if (error == ERROR_SUCCESS && !MoveFileExW(temporary.c_str(), path.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != ERROR_SUCCESS) DeleteFileW(temporary.c_str());
  return error;
}

// A junction or symbolic link is refused even if it leads to a folder, since everything stored or
// deleted below it would then happen somewhere else.
bool IsPlainFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The quarantine's access list, on creation and again on every later use, so that a folder
// made or changed by someone else is closed again before anything is stored in it.
bool SetQuarantineAccess(const std::wstring& folder, bool create) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kQuarantineAccess, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  bool done = false;
  if (create) {
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    // Creating with the descriptor leaves no moment in which the folder exists with other rights.
    // If the folder is already there this fails, and the branch below sets the list on it instead.
    done = CreateDirectoryW(folder.c_str(), &attributes) != FALSE;
  }
  if (!done && IsPlainFolder(folder)) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    std::wstring name = folder;
    done = GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) &&
           SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  }
  // `dacl` points into the descriptor, so the descriptor is freed only after the access list has
  // been applied.
  LocalFree(descriptor);
  return done;
}

// Reading and writing what others may not: copies are made as the backup tool would.
void EnableBackupPrivileges() {
  // The static initializer runs once per process, however often this is called. Failures are not
  // reported: the later opens then work with the ordinary rights, and a refusal shows up there.
  static const bool enabled = [] {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &raw)) return false;
    UniqueKernelObject token(raw);
    for (const wchar_t* name : {SE_BACKUP_NAME, SE_RESTORE_NAME}) {
      TOKEN_PRIVILEGES privileges = {};
      // One privilege per call, so that a token lacking one of them still gets the other.
      privileges.PrivilegeCount = 1;
      privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
      if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) {
        AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
      }
    }
    return true;
  }();
  (void)enabled;
}

// Registry paths come with a trailing backslash, which is taken off before they are opened or
// created.
std::wstring Trimmed(std::u16string_view path) {
  while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  return ToWide(path);
}

// --- Registry reading ---------------------------------------------------------------------

struct TreeBudget {
  std::uint64_t size = 0;
  bool exceeded = false;
};

// Copies the values of the key, then goes down into each subkey. An error anywhere ends the whole
// reading: a partial tree must not pass for a copy, because the key is removed once it counts as
// saved.
LONG ReadKeyTree(HKEY key, REGSAM view, SavedKey& out, TreeBudget& budget, int depth) {
  if (depth > kMaxKeyDepth) return ERROR_INVALID_DATA;
  DWORD subkeys = 0;
  DWORD maxSubkey = 0;
  DWORD values = 0;
  DWORD maxValueName = 0;
  DWORD maxValueData = 0;
  LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr,
                                 &values, &maxValueName, &maxValueData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // One buffer serves value names and one the data, sized from the key's own maxima with some
  // units to spare for the terminator.
  std::vector<wchar_t> name(std::max<DWORD>(maxValueName, maxSubkey) + 2);
  std::vector<std::uint8_t> data(maxValueData + 2);
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameUnits = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = RegEnumValueW(key, i, name.data(), &nameUnits, nullptr, &type, data.data(), &dataSize);
    if (status == ERROR_MORE_DATA) {
      // Changed since it was measured: the largest a name or a value can be.
      name.resize(16384);
      data.resize(std::max<std::size_t>(data.size() * 2, dataSize));
      // Repeats the same index with the larger buffers. At index 0 the unsigned counter wraps
      // round and the loop's increment brings it back to 0.
      --i;
      if (data.size() > kQuarantineItemLimit) return ERROR_INVALID_DATA;
      continue;
    }
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    // Counts the data, two bytes for each unit of the name and 16 for the value itself. A value of
    // 10 bytes named "Path" adds 10 + 8 + 16 = 34.
    budget.size += dataSize + nameUnits * 2 + 16;
    if (budget.size > kQuarantineItemLimit) {
      budget.exceeded = true;
      return ERROR_INVALID_DATA;
    }
    out.values.push_back({ToUtf16(std::wstring_view(name.data(), nameUnits)), type,
                          std::vector<std::uint8_t>(data.begin(), data.begin() + dataSize)});
  }
  for (DWORD i = 0; i < subkeys; ++i) {
    // The name of a registry key has at most 255 characters, so 256 units hold it and its
    // terminator.
    wchar_t child[256];
    DWORD units = 256;
    status = RegEnumKeyExW(key, i, child, &units, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    UniqueRegistryKey opened;
    // The view has to be given again on each open. Without it a child could be read from the other
    // registry view than its parent, and the copy would not be of the key that is removed.
    status = RegOpenKeyExW(key, child, 0, KEY_READ | view, opened.Receive());
    if (status != ERROR_SUCCESS) return status;
    SavedKey saved;
    saved.name = ToUtf16(std::wstring_view(child, units));
    status = ReadKeyTree(opened.Get(), view, saved, budget, depth + 1);
    if (status != ERROR_SUCCESS) return status;
    out.subkeys.push_back(std::move(saved));
  }
  return ERROR_SUCCESS;
}

// True when a value of the saved tree is there again with another type or other data: what a
// restore without /force may not write over. Values and subkeys that are missing, or there
// exactly as saved, are no conflict.
bool KeyTreeConflicts(HKEY parent, const std::wstring& name, REGSAM view, const SavedKey& tree) {
  UniqueRegistryKey key;
  // A key that is not there cannot conflict, and neither can anything below it, so the recursion
  // stops here.
  if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS) {
    return false;
  }
  for (const SavedValue& value : tree.values) {
    const std::wstring valueName = ToWide(value.name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      continue;
    }
    // The spare bytes give the read a valid pointer even when the value is empty.
    std::vector<std::uint8_t> data(size + 2);
    DWORD read = static_cast<DWORD>(data.size());
    // The cheap comparisons of size and type come first and spare the second query when they
    // differ. A value that can no longer be read, or changed between the two queries, counts as a
    // conflict.
    if (size != value.data.size() || type != value.type ||
        RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, data.data(), &read) !=
            ERROR_SUCCESS ||
        read != value.data.size() ||
        !std::equal(value.data.begin(), value.data.end(), data.begin())) {
      return true;
    }
  }
  for (const SavedKey& subkey : tree.subkeys) {
    if (KeyTreeConflicts(key.Get(), ToWide(subkey.name), view, subkey)) return true;
  }
  return false;
}

// Merges the tree into what is there: existing keys are opened, saved values are written over
// those of the same name, and other values stay. A failure leaves the part already written; on the
// next attempt KeyTreeConflicts finds those values equal and does not object.
LONG WriteKeyTree(HKEY parent, const std::wstring& name, REGSAM view, const SavedKey& tree) {
  UniqueRegistryKey key;
  LONG status = RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                                key.Receive(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  // An empty vector may give a null pointer, so empty data gets a real address together with a
  // size of 0.
  static const BYTE kNothing = 0;
  for (const SavedValue& value : tree.values) {
    status = RegSetValueExW(key.Get(), ToWide(value.name).c_str(), 0, value.type,
                            value.data.empty() ? &kNothing : value.data.data(),
                            static_cast<DWORD>(value.data.size()));
    if (status != ERROR_SUCCESS) return status;
  }
  for (const SavedKey& subkey : tree.subkeys) {
    status = WriteKeyTree(key.Get(), ToWide(subkey.name), view, subkey);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// --- Item files ---------------------------------------------------------------------------

struct Decoded {
  DWORD error = ERROR_SUCCESS;
  std::u16string reason;
};

// Streams an item's payload, decoded, to `sink(bytes, size)`; checks the magic and the size.
template <typename Sink>
Decoded DecodeItem(const std::wstring& folder, const QuarantineItem& item, Sink&& sink) {
  UniqueFile file(CreateFileW((folder + L"\\" + ToWide(item.stored)).c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr));
  if (!file) return {GetLastError(), u"the saved copy cannot be read"};
  LARGE_INTEGER size = {};
  LARGE_INTEGER start = {};
  start.QuadPart = static_cast<LONGLONG>(item.offset);
  std::array<std::uint8_t, kQuarantineItemMagic.size()> magic{};
  DWORD done = 0;
  // The offset and size come from the manifest and are checked against the real file before use.
  // The offset is compared first, since the subtraction after it would wrap if the offset lay
  // beyond the end.
  if (!GetFileSizeEx(file.Get(), &size) || item.storedSize < magic.size() ||
      static_cast<std::uint64_t>(size.QuadPart) < item.offset ||
      static_cast<std::uint64_t>(size.QuadPart) - item.offset < item.storedSize ||
      !SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) ||
      !ReadFile(file.Get(), magic.data(), static_cast<DWORD>(magic.size()), &done, nullptr) ||
      done != magic.size() || magic != kQuarantineItemMagic) {
    return {ERROR_INVALID_DATA, u"the saved copy is damaged"};
  }
  QuarantineCipher cipher(item.key);
  std::vector<std::uint8_t> buffer(kChunk);
  // What is left after the magic is payload: a record of 108 bytes holds 100. The cipher starts
  // fresh at the first of them, just as Append started it.
  std::uint64_t left = item.storedSize - magic.size();
  while (left > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(left, kChunk));
    if (!ReadFile(file.Get(), buffer.data(), chunk, &done, nullptr) || done != chunk) {
      return {ERROR_INVALID_DATA, u"the saved copy cannot be read"};
    }
    left -= done;
    cipher.Apply(buffer.data(), done);
    if (!sink(buffer.data(), done)) return {ERROR_WRITE_FAULT, {}};
  }
  return {};
}

std::optional<std::string> DecodeSmallItem(const std::wstring& folder, const QuarantineItem& item,
                                           std::u16string& reason) {
  std::string text;
  // Limits the memory before anything is read. A saved payload has at most 256 MiB plus 8 bytes of
  // magic, so the margin of 4096 does not turn away a proper record.
  if (item.storedSize > kQuarantineItemLimit + 4096) {
    reason = u"the saved copy is damaged";
    return std::nullopt;
  }
  const Decoded decoded = DecodeItem(folder, item, [&](const std::uint8_t* bytes, DWORD size) {
    text.append(reinterpret_cast<const char*>(bytes), size);
    return true;
  });
  if (decoded.error != ERROR_SUCCESS) {
    reason = decoded.reason;
    return std::nullopt;
  }
  return text;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void CreateParentFolders(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'\\');
  // Ends the recursion at a drive's root: in "C:\a.txt" the last backslash is at index 2. For
  // "C:\x\y\a.txt" it goes up until a folder exists and creates "C:\x" before "C:\x\y" on the way
  // back.
  if (slash == std::wstring::npos || slash < 3) return;
  const std::wstring parent = path.substr(0, slash);
  if (Exists(parent)) return;
  CreateParentFolders(parent);
  // The result is not checked: if the folder is still missing, creating the file in it fails and
  // RestoreFile reports that.
  CreateDirectoryW(parent.c_str(), nullptr);
}

bool SameFolded(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A file that the cleaning could only schedule for deletion at the next start and that is
// put back before that start must not go then: its entry in the pending operations goes.
void CancelPendingDelete(const std::wstring& path) {
  UniqueRegistryKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_QUERY_VALUE | KEY_SET_VALUE, key.Receive()) != ERROR_SUCCESS) {
    return;
  }
  constexpr wchar_t kValue[] = L"PendingFileRenameOperations";
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.Get(), kValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_MULTI_SZ) {
    return;
  }
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
  DWORD read = size;
  if (RegQueryValueExW(key.Get(), kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &read) != ERROR_SUCCESS) {
    return;
  }
  // Pairs of source and target; an empty target is a deletion.
  const std::size_t units = read / sizeof(wchar_t);
  std::vector<std::wstring> kept;
  bool cancelled = false;
  std::size_t at = 0;
  // Takes the text up to the next null and steps over that null. An empty target is thus read as
  // an empty text and the pairs stay in step.
  const auto next = [&] {
    std::wstring text;
    while (at < units && data[at] != L'\0') text += data[at++];
    ++at;
    return text;
  };
  while (at < units) {
    const std::wstring source = next();
    // In the source's place an empty text is the end of the list, while in the target's place it
    // marks a deletion.
    if (source.empty()) break;
    const std::wstring target = at < units ? next() : std::wstring();
    if (target.empty() && SameFolded(source, L"\\??\\" + path)) {
      cancelled = true;
      continue;
    }
    kept.push_back(source);
    kept.push_back(target);
  }
  // Without a match the value is not written at all, so the entries of other programs are left as
  // they are.
  if (!cancelled) return;
  if (kept.empty()) {
    RegDeleteValueW(key.Get(), kValue);
    return;
  }
  std::wstring joined;
  for (const std::wstring& text : kept) {
    joined += text;
    joined += L'\0';
  }
  // A REG_MULTI_SZ value ends with one more null after the last text's own. One kept deletion is
  // written as the source, its null, the null of the empty target, and this one.
  joined += L'\0';
  RegSetValueExW(key.Get(), kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(joined.data()),
                 static_cast<DWORD>(joined.size() * sizeof(wchar_t)));
}

// Tells whether the file at `path` still has the content that was saved. The size is compared
// first, so a file of another length is not read.
bool SameBytes(const std::wstring& path, const QuarantineFileFacts& facts) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size = {};
  if (!file || !GetFileSizeEx(file.Get(), &size) ||
      static_cast<std::uint64_t>(size.QuadPart) != facts.size) {
    return false;
  }
  Sha1State sha1;
  Sha1Reset(sha1);
  // One byte more than the file lets a small file be read in one go, and gives an empty file a
  // buffer that is not empty.
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(facts.size + 1, kChunk)));
  DWORD done = 0;
  // A read error ends the loop like the end of the file does; the digest of the part read then
  // does not match, so the answer is no.
  while (ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &done, nullptr) &&
         done > 0) {
    Sha1Update(sha1, buffer.data(), done);
  }
  return Sha1Text(Sha1Final(sha1)) == facts.sha1;
}

// Decodes into a temporary file beside the target, checks it against the manifest and only then
// renames it into place. Until the rename, a damaged copy or a full disk leaves whatever is at the
// target untouched, apart from its attributes under `force`.
RestoreResult RestoreFile(const std::wstring& folder, const QuarantineItem& item, bool force) {
  RestoreResult result{item.id, item.location, RestoreResult::Status::kFailed, {}};
  const std::wstring target = ToWide(item.location);
  if (Exists(target) && !force) {
    // The very bytes that were saved (a run stopped between the copy and the removal): there
    // is nothing to put back.
    if (SameBytes(target, item.file)) {
      // The file may still be there just because its deletion waits for the next start, so an
      // unchanged file needs this step as well.
      CancelPendingDelete(target);
      result.status = RestoreResult::Status::kRestored;
      return result;
    }
    result.status = RestoreResult::Status::kExists;
    result.reason = u"a file is there again (/force replaces it)";
    return result;
  }
  CreateParentFolders(target);
  std::uint32_t random = 0;
  RandomBytes(&random, sizeof random);
  const std::wstring temporary = target + L"." + std::to_wstring(random) + L".restore";
  // CREATE_NEW refuses a name that is taken, so an unrelated file is not overwritten even if the
  // random part repeats.
  UniqueFile file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    result.reason = u"the file cannot be written: " + WindowsError(GetLastError());
    return result;
  }
  Md5State md5;
  Md5Reset(md5);
  Sha1State sha1;
  Sha1Reset(sha1);
  std::uint64_t size = 0;
  DWORD writeError = ERROR_SUCCESS;
  // The digests are taken over the decoded bytes while they are written, so the copy is read only
  // once. writeError keeps the real cause, since DecodeItem reports just that the sink stopped.
  Decoded decoded = DecodeItem(folder, item, [&](const std::uint8_t* bytes, DWORD count) {
    Md5Update(md5, bytes, count);
    Sha1Update(sha1, bytes, count);
    size += count;
    writeError = WriteAll(file.Get(), bytes, count);
    return writeError == ERROR_SUCCESS;
  });
  if (decoded.error == ERROR_WRITE_FAULT) {
    decoded.reason = u"the file cannot be written: " + WindowsError(writeError);
  } else if (decoded.error == ERROR_SUCCESS &&
             (size != item.file.size || Md5Text(Md5Final(md5)) != item.file.md5 ||
              Sha1Text(Sha1Final(sha1)) != item.file.sha1)) {
    decoded = {ERROR_INVALID_DATA, u"the saved copy is damaged (its digests differ)"};
  }
  if (decoded.error == ERROR_SUCCESS) {
    const FILETIME creation = FileTimeOf(item.file.creationTime);
    const FILETIME access = FileTimeOf(item.file.lastAccessTime);
    const FILETIME write = FileTimeOf(item.file.lastWriteTime);
    // Set after the last write, since writing would change the last-write time again. The rename
    // below keeps these times.
    SetFileTime(file.Get(), &creation, &access, &write);
    if (!FlushFileBuffers(file.Get())) decoded = {GetLastError(), u"the file cannot be written"};
  }
  file.Reset();
  if (decoded.error == ERROR_SUCCESS) {
    // A read-only file cannot be replaced by the rename, so its attributes are cleared first.
    if (force) SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     (force ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      decoded = {error, error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                            ? u"a file is there again (/force replaces it)"
                            : u"the file cannot be put back: " + WindowsError(error)};
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        result.status = RestoreResult::Status::kExists;
      }
    }
  }
  if (decoded.error != ERROR_SUCCESS) {
    DeleteFileW(temporary.c_str());
    result.reason = decoded.reason;
    return result;
  }
  // The saved attributes can include bits that SetFileAttributesW does not set, such as
  // compression, so they are masked out. If none remain, the explicit normal attribute is passed.
  const DWORD attributes = item.file.attributes & kSettableAttributes;
  SetFileAttributesW(target.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
  CancelPendingDelete(target);
  result.status = RestoreResult::Status::kRestored;
  return result;
}

// Decodes the payload in memory and parses it completely before the registry is touched, so a
// damaged copy changes nothing. The key path comes from the item's location, a value's name from
// the payload.
RestoreResult RestoreRegistry(const std::wstring& folder, const QuarantineItem& item, bool force) {
  RestoreResult result{item.id, item.location, RestoreResult::Status::kFailed, {}};
  const std::optional<RegistryLocation> location = SplitRegistryLocation(item.location, item.kind);
  if (!location) {
    result.reason = u"not a registry location";
    return result;
  }
  std::optional<std::string> payload = DecodeSmallItem(folder, item, result.reason);
  if (!payload) return result;
  // The view's number goes straight into the access mask of each open, so that the data returns to
  // the registry view it was read from.
  const REGSAM view = static_cast<REGSAM>(item.view);
  const HKEY root = PredefinedKey(location->root);
  const std::wstring path = Trimmed(location->subkeyPath);
  LONG status = ERROR_SUCCESS;
  if (item.kind == LocationKind::kRegistryKey) {
    const std::optional<SavedKey> tree = ParseSavedKey(*payload);
    if (!tree) {
      result.reason = u"the saved copy is damaged";
      return result;
    }
    // A key that is there again gets what it lacks; a value of it with other data is not
    // written over without /force.
    if (!force && KeyTreeConflicts(root, path, view, *tree)) {
      result.status = RestoreResult::Status::kExists;
      result.reason = u"the key is there again with other data (/force writes over it)";
      return result;
    }
    status = WriteKeyTree(root, path, view, *tree);
  } else {
    const std::optional<SavedValue> value = ParseSavedValue(*payload);
    if (!value) {
      result.reason = u"the saved copy is damaged";
      return result;
    }
    UniqueRegistryKey key;
    status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                             key.Receive(), nullptr);
    if (status == ERROR_SUCCESS) {
      const std::wstring name = ToWide(value->name);
      // Wraps the value in a nameless tree so that KeyTreeConflicts can judge it too. With an
      // empty name that function opens the given key itself again.
      SavedKey single;
      single.values.push_back(*value);
      if (!force && KeyTreeConflicts(key.Get(), L"", view, single)) {
        result.status = RestoreResult::Status::kExists;
        result.reason = u"the value is there again with other data (/force writes over it)";
        return result;
      }
      static const BYTE kNothing = 0;
      status = RegSetValueExW(key.Get(), name.c_str(), 0, value->type,
                              value->data.empty() ? &kNothing : value->data.data(),
                              static_cast<DWORD>(value->data.size()));
    }
  }
  if (status != ERROR_SUCCESS) {
    result.reason = u"the registry refused it: " + WindowsError(static_cast<DWORD>(status));
    return result;
  }
  result.status = RestoreResult::Status::kRestored;
  return result;
}

// The manifest goes last: if the process stops in between, the run is still listed and a later
// purge can take it again.
void DeleteRunFiles(const std::wstring& folder, const QuarantineRun& run) {
  // A pack holds many items: deleting it again for each is harmless.
  for (const QuarantineItem& item : run.items) {
    DeleteFileW((folder + L"\\" + ToWide(item.stored)).c_str());
  }
  DeleteFileW((folder + L"\\" + ToWide(QuarantineManifestName(run.id))).c_str());
}

std::u16string SizeText(std::uint64_t size) { return Number(size) + u" bytes"; }

}  // namespace

std::int64_t QuarantineNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // 1601-01-01 to 1970-01-01 in 100-nanosecond units.
  return static_cast<std::int64_t>((FileTimeValue(now) - 116444736000000000ull) / 10000000ull);
}

// Each level is checked right after it may have been created, so a link placed anywhere along the
// path is refused before anything below it is touched. With `create` false nothing is made and no
// access list is changed.
std::optional<std::wstring> QuarantineFolder(bool create, std::u16string& error) {
  wchar_t common[MAX_PATH];
  if (FAILED(
          SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))) {
    error = u"the common application data folder is unknown";
    return std::nullopt;
  }
  std::wstring folder = common;
  for (const wchar_t* part : {L"\\Quintaro", L"\\Velmora"}) {
    folder += part;
    // The result is ignored because an existing folder also makes this fail; the check that
    // follows decides.
    if (create) CreateDirectoryW(folder.c_str(), nullptr);
    if (!IsPlainFolder(folder)) {
      error = Exists(folder) ? u"not a plain folder: " + ToUtf16(folder)
                             : u"no quarantine folder: " + ToUtf16(folder);
      return std::nullopt;
    }
  }
  folder += L"\\Quarantine";
  if (create && !SetQuarantineAccess(folder, true)) {
    error = u"the quarantine folder cannot be made or closed: " + ToUtf16(folder);
    return std::nullopt;
  }
  if (!IsPlainFolder(folder)) {
    error = Exists(folder) ? u"not a plain folder: " + ToUtf16(folder)
                           : u"no quarantine folder: " + ToUtf16(folder);
    return std::nullopt;
  }
  return folder;
}

namespace {

// A manifest says where its copies go back to, so only one that an administrator (or the
// local system) wrote is believed: one that another user placed in the folder before it was
// closed could otherwise make a restore write anything anywhere.
bool OwnedByAdministrators(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    // A file whose owner cannot be read is treated as not written by an administrator.
    return false;
  }
  bool trusted = owner != nullptr && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                      IsWellKnownSid(owner, WinLocalSystemSid));
  if (!trusted && owner != nullptr) {
    // The administrator running the program (the owner of what it writes when the token
    // names the user as owner, as Wine's does).
    HANDLE raw = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
      UniqueKernelObject token(raw);
      // TOKEN_USER is followed by the SID it points to, which has at most 68 bytes, so the buffer
      // is ample. The alignment is for the pointer in the structure.
      alignas(8) std::uint8_t buffer[256];
      DWORD size = 0;
      if (GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &size)) {
        trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != FALSE;
      }
    }
  }
  // `owner` points into this descriptor, so it is freed only after the last comparison.
  LocalFree(descriptor);
  return trusted;
}

}  // namespace

// Lists the runs whose manifests can be believed and reports the rest. A bad manifest does not
// stop the listing of the others, and a folder without manifests gives an empty result.
QuarantineListing ReadQuarantine(const std::wstring& folder) {
  QuarantineListing listing;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\run-*.json").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return listing;
  do {
    const std::u16string name = ToUtf16(found.cFileName);
    const std::optional<std::u16string> id = RunIdOfManifestName(name);
    // The search pattern is only a first filter; the name must also hold a valid id.
    if (!id) continue;
    std::u16string error;
    const std::optional<std::vector<std::uint8_t>> bytes =
        ReadSmallFile(folder + L"\\" + found.cFileName, 64u << 20);
    std::optional<QuarantineRun> run;
    if (!bytes) {
      error = u"it cannot be read";
    } else if (!OwnedByAdministrators(folder + L"\\" + found.cFileName)) {
      error = u"it was not written by an administrator";
    } else {
      run = ParseQuarantineManifest(
          std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
      // Later steps form the manifest's name from the id inside it. If the two differed, a restore
      // or a purge of this run would rewrite or delete the manifest of another.
      if (run && run->id != *id) {
        error = u"it names another run";
        run.reset();
      }
    }
    if (run) {
      listing.runs.push_back(std::move(*run));
    } else {
      listing.errors.push_back(u"the manifest " + name + u" is damaged (" + error +
                               u"); its items stay in the quarantine");
      // The constructor of WindowsQuarantine looks these ids up so as not to delete their packs as
      // leftovers.
      listing.damagedRuns.push_back(*id);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Oldest first, with the id settling equal times, the same order as a purge uses.
  std::sort(listing.runs.begin(), listing.runs.end(),
            [](const QuarantineRun& a, const QuarantineRun& b) {
              return a.created != b.created ? a.created < b.created : a.id < b.id;
            });
  return listing;
}

// Purges old runs and leftovers before the first save. `purged` is kept by pointer because
// MakeRoom adds to it later, so the vector must outlive this object.
WindowsQuarantine::WindowsQuarantine(std::wstring folder, std::vector<std::u16string>& purged)
    : folder_(std::move(folder)), purged_(&purged) {
  EnableBackupPrivileges();
  SYSTEMTIME now;
  GetSystemTime(&now);
  std::uint32_t random = 0;
  RandomBytes(&random, sizeof random);
  run_.id = QuarantineRunId({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond},
                            random);
  run_.created = QuarantineNow();
  const QuarantineListing listing = ReadQuarantine(folder_);
  for (const QuarantineRun& run : listing.runs) {
    // Filled in the order of listing.runs, so the indexes that SelectRunsToPurge returns fit both
    // lists.
    others_.push_back({run.id, run.created, run.StoredSize()});
  }
  // Nothing is to be stored yet, so the incoming size is 0: this takes the runs that are too old
  // and those over the limit as it stands.
  const std::vector<std::size_t> purge = SelectRunsToPurge(others_, run_.created, 0, run_.id);
  for (const std::size_t index : purge) {
    const QuarantineRun& run = listing.runs[index];
    DeleteRunFiles(folder_, run);
    purged.push_back(u"quarantine: run " + run.id + u" purged (" + Number(run.items.size()) +
                     u" items, " + SizeText(run.StoredSize()) + u"): " +
                     (run_.created - run.created > kQuarantineKeepSeconds
                          ? u"older than 90 days"
                          : u"the quarantine keeps at most 2 GiB"));
  }
  std::vector<QuarantineRunSize> kept;
  for (std::size_t i = 0; i < others_.size(); ++i) {
    if (std::find(purge.begin(), purge.end(), i) == purge.end()) kept.push_back(others_[i]);
  }
  others_ = std::move(kept);

  // A pack that no manifest names is what a run stopped before its first listing left: none
  // of its copies was ever relied on, and nothing it holds was removed.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder_ + L"\\*.pack").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::u16string name = ToUtf16(found.cFileName);
    // Takes off the 5 characters of ".pack" to get the run id that the pack is named after.
    const std::u16string id = name.substr(0, name.size() - 5);
    // Runs with a damaged manifest count as named too: their packs may hold the last copies of
    // locations that were removed.
    bool named = std::find(listing.damagedRuns.begin(), listing.damagedRuns.end(), id) !=
                 listing.damagedRuns.end();
    for (const QuarantineRun& run : listing.runs) named = named || run.id == id;
    if (!named) DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Makes sure that `size` more bytes fit, deleting the oldest other runs if need be. Append writes
// the record afterwards, so this has to be called for each item before it.
bool WindowsQuarantine::MakeRoom(std::uint64_t size, std::u16string& reason) {
  std::vector<QuarantineRunSize> all = others_;
  // The run being written goes in with its listed items and with those of the current batch, which
  // are in the pack but not yet in run_.items. Leaving pendingSize_ out would let a large batch
  // pass the limit.
  all.push_back({run_.id, run_.created, run_.StoredSize() + pendingSize_});
  // The time given is the run's start, the same as in the constructor. Runs too old by it are
  // already gone, so what is taken here is taken for its size.
  const std::vector<std::size_t> purge = SelectRunsToPurge(all, run_.created, size, run_.id);
  std::uint64_t total = size;
  for (const QuarantineRunSize& run : all) total += run.size;
  // The outcome is worked out before any deletion, so a copy that would not fit anyway costs no
  // older run. With 1500 MiB of others, 400 of this run and 200 to come, 2100 is over 2048, and
  // purging the others leaves 600.
  for (const std::size_t index : purge) total -= all[index].size;
  if (total > kQuarantineTotalLimit) {
    reason = u"the quarantine is full (it keeps at most 2 GiB): not saved, so not removed";
    return false;
  }
  if (purge.empty()) return true;
  // others_ holds just ids, times and sizes; the names of the files to delete are in the
  // manifests, which are read again for it.
  const QuarantineListing listing = ReadQuarantine(folder_);
  for (const std::size_t index : purge) {
    for (const QuarantineRun& run : listing.runs) {
      if (run.id != all[index].id) continue;
      DeleteRunFiles(folder_, run);
      purged_->push_back(u"quarantine: run " + run.id + u" purged (" + Number(run.items.size()) +
                         u" items, " + SizeText(run.StoredSize()) +
                         u"): the quarantine keeps at most 2 GiB");
    }
  }
  std::vector<QuarantineRunSize> kept;
  for (const QuarantineRunSize& run : others_) {
    bool gone = false;
    for (const std::size_t index : purge) gone = gone || all[index].id == run.id;
    if (!gone) kept.push_back(run);
  }
  others_ = std::move(kept);
  return true;
}

// Rewrites the manifest whole from the entry texts, which SaveAll keeps in step with run_.items.
bool WindowsQuarantine::WriteManifest() {
  return WriteFileAtomically(folder_ + L"\\" + ToWide(QuarantineManifestName(run_.id)),
                             QuarantineManifestText(run_, itemTexts_)) == ERROR_SUCCESS;
}

// One record at the end of the run's pack: the magic, then the payload, coded. A record that
// cannot be written whole is cut off again, so the pack never holds half of one.
QuarantineResult WindowsQuarantine::Append(QuarantineItem& item,
                                           const std::vector<std::uint8_t>* payload, void* source) {
  QuarantineResult result;
  if (!RandomBytes(item.key.data(), item.key.size())) {
    result.reason = u"no random key for the saved copy";
    return result;
  }
  // The pack is made for the first record and stays open, so a run that saves nothing leaves no
  // empty pack. CREATE_NEW keeps a run from writing into a pack that already exists.
  if (!pack_) {
    pack_.Reset(CreateFileW((folder_ + L"\\" + ToWide(item.stored)).c_str(), GENERIC_WRITE, 0,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pack_) {
      result.reason = u"the quarantine cannot store a copy: " + WindowsError(GetLastError());
      return result;
    }
    packSize_ = 0;
  }
  QuarantineCipher cipher(item.key);
  constexpr std::size_t kMagic = kQuarantineItemMagic.size();
  DWORD error = ERROR_SUCCESS;
  std::uint64_t stored = kMagic;
  if (payload != nullptr) {
    // The payload is coded in a copy together with the magic, so that the record goes out with one
    // call.
    std::vector<std::uint8_t> coded(kMagic + payload->size());
    std::copy(kQuarantineItemMagic.begin(), kQuarantineItemMagic.end(), coded.begin());
    std::copy(payload->begin(), payload->end(), coded.begin() + kMagic);
    cipher.Apply(coded.data() + kMagic, payload->size());
    error = WriteAll(pack_.Get(), coded.data(), coded.size());
    stored = coded.size();
  } else {
    Md5State md5;
    Md5Reset(md5);
    Sha1State sha1;
    Sha1Reset(sha1);
    // One buffer for the run, the magic in front of the first piece so that a small file
    // goes out in one write: a fresh megabyte for each small file would cost more than the
    // file's copy itself.
    if (buffer_.size() != kMagic + kChunk) buffer_.resize(kMagic + kChunk);
    std::copy(kQuarantineItemMagic.begin(), kQuarantineItemMagic.end(), buffer_.begin());
    std::size_t front = kMagic;  // bytes in front of the data still to be written
    std::uint64_t size = 0;
    for (;;) {
      DWORD done = 0;
      std::uint8_t* data = buffer_.data() + kMagic;
      if (!ReadFile(static_cast<HANDLE>(source), data, kChunk, &done, nullptr)) {
        error = GetLastError();
        result.reason = u"the file cannot be read: " + WindowsError(error);
        break;
      }
      size += done;
      // Prepare has checked the size before, but the file may have grown since, so the bytes
      // really read are counted as well.
      if (size > kQuarantineItemLimit) {
        error = ERROR_FILE_TOO_LARGE;
        result.reason = u"larger than 256 MiB: not saved, so not removed";
        break;
      }
      // The digests must be taken before the cipher, which changes the buffer in place: they
      // describe the plain file and RestoreFile compares them after decoding.
      Md5Update(md5, data, done);
      Sha1Update(sha1, data, done);
      cipher.Apply(data, done);
      // The first round writes the 8 bytes of magic even for an empty file, whose record is then 8
      // bytes long. A file of exactly 1 MiB needs a second read that gives 0 bytes; front is 0 by
      // then, so nothing is written.
      if (done + front > 0) {
        error = WriteAll(pack_.Get(), data - front, done + front);
        if (error != ERROR_SUCCESS) break;
      }
      front = 0;
      stored += done;
      // A read that gives less than asked has reached the end of the file.
      if (done < kChunk) break;
    }
    // The number of bytes read, not the size Prepare saw, so that it agrees with the digests.
    item.file.size = size;
    item.file.md5 = Md5Text(Md5Final(md5));
    item.file.sha1 = Sha1Text(Sha1Final(sha1));
  }
  if (error != ERROR_SUCCESS) {
    LARGE_INTEGER end;
    // packSize_ still marks the end of the last whole record. Going back there and cutting the
    // file makes the next record start where its offset will say.
    end.QuadPart = static_cast<LONGLONG>(packSize_);
    SetFilePointerEx(pack_.Get(), end, nullptr, FILE_BEGIN);
    SetEndOfFile(pack_.Get());
    if (result.reason.empty()) {
      result.reason = u"the quarantine cannot store a copy: " + WindowsError(error);
    }
    return result;
  }
  // The offset is the end before this record. Two files of 100 bytes in a new pack get the offsets
  // 0 and 108, each with a stored size of 108.
  item.offset = packSize_;
  item.storedSize = stored;
  packSize_ += stored;
  result.status = QuarantineResult::Status::kSaved;
  result.itemId = item.id;
  return result;
}

// What reading a registry location gave: its payload, or why there is none.
struct RegistryRead {
  QuarantineResult::Status status = QuarantineResult::Status::kFailed;
  std::string payload;    // kSaved: the JSON form of the key or value
  std::u16string reason;  // kFailed
};

namespace {

// Runs on several threads at once, so it works with its argument and local variables alone and
// leaves the quarantine's members untouched. It tells a location that is gone, which needs no
// copy, from one that cannot be read, which must stay.
RegistryRead ReadRegistryLocation(const QuarantineTarget& target) {
  RegistryRead result;
  const REGSAM view = static_cast<REGSAM>(target.view);
  UniqueRegistryKey key;
  LONG status = RegOpenKeyExW(PredefinedKey(target.root), ToWide(target.subkeyPath).c_str(), 0,
                              KEY_READ | view, key.Receive());
  if (status == ERROR_FILE_NOT_FOUND) {
    result.status = QuarantineResult::Status::kAbsent;
    return result;
  }
  if (status != ERROR_SUCCESS) {
    result.reason = u"the key cannot be read: " + WindowsError(static_cast<DWORD>(status));
    return result;
  }
  if (target.kind == LocationKind::kRegistryKey) {
    SavedKey tree;
    TreeBudget budget;
    status = ReadKeyTree(key.Get(), view, tree, budget, 0);
    if (status != ERROR_SUCCESS) {
      result.reason = budget.exceeded
                          ? u"larger than 256 MiB: not saved, so not removed"
                          : u"the key cannot be read: " + WindowsError(static_cast<DWORD>(status));
      return result;
    }
    result.payload = SavedKeyJson(tree);
  } else {
    const std::wstring name = ToWide(target.valueName);
    DWORD type = 0;
    DWORD size = 0;
    status = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<std::uint8_t> data;
    // Asks for the size, then reads with a little to spare, and tries again with the newly
    // reported size if the value has grown in between. A value deleted between the calls ends the
    // loop and counts as absent.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
      data.resize(size + 2);
      size = static_cast<DWORD>(data.size());
      status = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, data.data(), &size);
      if (status == ERROR_SUCCESS) break;
    }
    if (status == ERROR_FILE_NOT_FOUND) {
      result.status = QuarantineResult::Status::kAbsent;
      return result;
    }
    if (status != ERROR_SUCCESS) {
      result.reason = u"the value cannot be read: " + WindowsError(static_cast<DWORD>(status));
      return result;
    }
    // After the read `size` is the true length; the spare bytes must not get into the copy.
    data.resize(size);
    result.payload = SavedValueJson({target.valueName, type, std::move(data)});
  }
  result.status = QuarantineResult::Status::kSaved;
  return result;
}

// Reading a registry location is many small calls, each a round trip to the system that
// mostly waits; the keys and values of a batch are read side by side, and only then stored
// one after the other in the batch's order. Empty entries (files, and every location of a batch
// with fewer than two registry ones) are read by Prepare.
constexpr std::size_t kRegistryReaders = 4;

// The batch's registry locations, handed out one at a time to whichever reader asks next.
struct RegistryReadWork {
  const std::vector<QuarantineTarget>* targets = nullptr;
  std::vector<std::size_t> registry;
  std::vector<std::optional<RegistryRead>>* reads = nullptr;
  std::atomic<std::size_t> next{0};

  void Run() {
    // The counter may run past the end, once for each thread that finds no more work, which does
    // no harm.
    for (std::size_t k = next++; k < registry.size(); k = next++)
      (*reads)[registry[k]] = ReadRegistryLocation((*targets)[registry[k]]);
  }
  // _beginthreadex needs a plain function with this signature, so the object comes in through the
  // pointer.
  static unsigned __stdcall Reader(void* self) {
    static_cast<RegistryReadWork*>(self)->Run();
    return 0;
  }
};

std::vector<std::optional<RegistryRead>> ReadRegistryLocations(
    const std::vector<QuarantineTarget>& targets) {
  std::vector<std::optional<RegistryRead>> reads(targets.size());
  RegistryReadWork work;
  work.targets = &targets;
  work.reads = &reads;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].kind != LocationKind::kFile) work.registry.push_back(i);
  }
  if (work.registry.size() < 2) return reads;
  // A reader that cannot be started leaves its share to the others and to this thread.
  std::vector<UniqueKernelObject> readers;
  // This thread reads too and so counts as one of the four: 3 locations start two threads, 10
  // start three.
  while (readers.size() + 1 < std::min(kRegistryReaders, work.registry.size())) {
    UniqueKernelObject reader(reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, &RegistryReadWork::Reader, &work, 0, nullptr)));
    if (!reader) break;
    readers.push_back(std::move(reader));
  }
  work.Run();
  // The threads use `work` and `reads`, which are on this stack, so all of them must have ended
  // before the function returns.
  for (const UniqueKernelObject& reader : readers) WaitForSingleObject(reader.Get(), INFINITE);
  return reads;
}

}  // namespace

// Fills in the item and appends its copy to the pack, without listing it. The item is usable only
// if the result is kSaved; SaveAll drops it otherwise.
QuarantineResult WindowsQuarantine::Prepare(const QuarantineTarget& target, QuarantineItem& item,
                                            std::optional<RegistryRead>* preRead) {
  QuarantineResult result;
  item.kind = target.kind;
  item.location = target.location;
  item.detection = target.detection;
  item.view = target.view;
  // Counts the listed and the waiting items, so that the items of one batch get different ids.
  // Locations that are absent or fail use up no number.
  item.id = QuarantineItemId(run_.id, run_.items.size() + pending_.size() + 1);
  item.stored = run_.id + u".pack";

  if (target.kind == LocationKind::kFile) {
    UniqueFile source(CreateFileW(ToWide(target.location).c_str(), GENERIC_READ, kShareAll, nullptr,
                                  OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        result.status = QuarantineResult::Status::kAbsent;
      } else {
        result.reason = u"the file cannot be read: " + WindowsError(error);
      }
      return result;
    }
    // The two small queries, not GetFileInformationByHandle: that one also asks for the
    // file's name and volume, which costs more than the copy of a small file.
    FILE_BASIC_INFO basic = {};
    FILE_STANDARD_INFO standard = {};
    if (!GetFileInformationByHandleEx(source.Get(), FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(source.Get(), FileStandardInfo, &standard, sizeof standard)) {
      result.reason = u"the file cannot be read: " + WindowsError(GetLastError());
      return result;
    }
    // The flag for backup semantics also lets folders be opened, so they have to be turned away
    // here.
    if (standard.Directory) {
      result.reason = u"a folder, not a file";
      return result;
    }
    const auto size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    if (size > kQuarantineItemLimit) {
      result.reason = u"larger than 256 MiB: not saved, so not removed";
      return result;
    }
    // The room is made before anything is written, for the whole record with its magic.
    if (!MakeRoom(size + kQuarantineItemMagic.size(), result.reason)) return result;
    item.file.attributes = basic.FileAttributes;
    item.file.creationTime = static_cast<std::uint64_t>(basic.CreationTime.QuadPart);
    item.file.lastAccessTime = static_cast<std::uint64_t>(basic.LastAccessTime.QuadPart);
    item.file.lastWriteTime = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
    return Append(item, nullptr, source.Get());
  }

  // Takes over the result read ahead if there is one; otherwise the location is read now, as
  // happens for a single save.
  RegistryRead read = preRead != nullptr && preRead->has_value() ? std::move(**preRead)
                                                                 : ReadRegistryLocation(target);
  if (read.status != QuarantineResult::Status::kSaved) {
    result.status = read.status;
    result.reason = std::move(read.reason);
    return result;
  }
  const std::string& payload = read.payload;
  if (payload.size() > kQuarantineItemLimit) {
    result.reason = u"larger than 256 MiB: not saved, so not removed";
    return result;
  }
  if (!MakeRoom(payload.size() + kQuarantineItemMagic.size(), result.reason)) return result;
  const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
  return Append(item, &bytes, nullptr);
}

QuarantineResult WindowsQuarantine::Save(const QuarantineTarget& target) {
  // SaveAll gives one result for each target, so the first one exists.
  return SaveAll({target}).front();
}

// Copies the batch into the pack first, then flushes once and rewrites the manifest once. A result
// says kSaved only after both, because the caller may then delete the location.
std::vector<QuarantineResult> WindowsQuarantine::SaveAll(
    const std::vector<QuarantineTarget>& targets) {
  std::vector<QuarantineResult> results;
  std::vector<std::size_t> saved;  // indexes into results, in the order of pending_
  std::vector<std::optional<RegistryRead>> reads = ReadRegistryLocations(targets);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const QuarantineTarget& target = targets[i];
    QuarantineItem item;
    QuarantineResult result = Prepare(target, item, &reads[i]);
    if (result.status == QuarantineResult::Status::kSaved) {
      saved.push_back(results.size());
      pendingSize_ += item.storedSize;
      pending_.push_back(std::move(item));
    }
    results.push_back(std::move(result));
  }
  // Without a saved item there is nothing to flush or list, and the pack may not even be open.
  if (pending_.empty()) return results;
  // Flushed first, listed second: a listed item is always whole on the disk.
  bool listed = FlushFileBuffers(pack_.Get()) != FALSE;
  const std::size_t before = run_.items.size();
  if (listed) {
    for (QuarantineItem& item : pending_) {
      // The text is formed before the item is moved away. The two lists stay parallel, and the
      // manifest is written from the texts.
      itemTexts_.push_back(QuarantineItemJson(item));
      run_.items.push_back(std::move(item));
    }
    listed = WriteManifest();
    if (!listed) {
      // Takes the batch out again, so that the next manifest does not list items whose results
      // were reported as failed. Their records stay in the pack, and later ones follow behind them
      // with correct offsets.
      run_.items.resize(before);
      itemTexts_.resize(before);
    }
  }
  pending_.clear();
  pendingSize_ = 0;
  if (!listed) {
    // Only the results that said kSaved are turned into failures; absent locations and earlier
    // failures keep their own answer.
    for (const std::size_t index : saved) {
      results[index] = {
          QuarantineResult::Status::kFailed, {}, u"the quarantine's manifest cannot be written"};
    }
  }
  return results;
}

// Sets up one of two stores: the real one, or one that refuses each save with the reason. The
// notes of the purge go into the same list as the note on a missing quarantine.
CleaningQuarantine::CleaningQuarantine() {
  std::u16string error;
  if (std::optional<std::wstring> folder = QuarantineFolder(true, error)) {
    store_.emplace(std::move(*folder), notes_);
  } else {
    notes_.push_back(u"quarantine: none (" + error + u"), so nothing was removed");
    unavailable_.emplace(u"no quarantine to save it in (" + error + u")");
  }
}

// Empty also when the store exists but has saved nothing, since no manifest was written under that
// id.
std::u16string CleaningQuarantine::RunId() const {
  return store_ && store_->ItemCount() > 0 ? store_->RunId() : std::u16string();
}

// Restores the chosen items one by one, then updates each touched manifest once. Items that failed
// or were in the way stay listed, so they can be tried again.
std::vector<RestoreResult> RestoreFromQuarantine(const std::wstring& folder,
                                                 const QuarantineListing& listing,
                                                 std::u16string_view what, bool force) {
  EnableBackupPrivileges();
  std::vector<RestoreResult> results;
  const std::vector<RestorePick> picks = SelectForRestore(listing.runs, what);
  std::map<std::size_t, std::vector<std::size_t>> restored;  // run -> items put back
  for (const RestorePick& pick : picks) {
    const QuarantineItem& item = listing.runs[pick.run].items[pick.item];
    RestoreResult result = item.kind == LocationKind::kFile ? RestoreFile(folder, item, force)
                                                            : RestoreRegistry(folder, item, force);
    if (result.status == RestoreResult::Status::kRestored) restored[pick.run].push_back(pick.item);
    results.push_back(std::move(result));
  }
  for (const auto& [runIndex, items] : restored) {
    // A copy, since the listing is constant. `gone` must point into the listing and not into this
    // copy, whose items are replaced below.
    QuarantineRun run = listing.runs[runIndex];
    std::vector<QuarantineItem> left;
    std::vector<const QuarantineItem*> gone;
    for (std::size_t i = 0; i < run.items.size(); ++i) {
      if (std::find(items.begin(), items.end(), i) == items.end()) {
        left.push_back(run.items[i]);
      } else {
        gone.push_back(&listing.runs[runIndex].items[i]);
      }
    }
    run.items = std::move(left);
    const std::wstring manifest = folder + L"\\" + ToWide(QuarantineManifestName(run.id));
    // After two of three items are back, the manifest is rewritten with the third; after the last
    // one it is deleted. If this fails the pack stays, so what is still listed keeps its copy.
    const bool forgotten =
        run.items.empty()
            ? DeleteFileW(manifest.c_str()) != FALSE
            : WriteFileAtomically(manifest, QuarantineManifestJson(run)) == ERROR_SUCCESS;
    // The pack goes with the run's last item; until then the others' copies are in it.
    if (!forgotten || !run.items.empty()) continue;
    for (const QuarantineItem* item : gone) {
      DeleteFileW((folder + L"\\" + ToWide(item->stored)).c_str());
    }
  }
  return results;
}

}  // namespace velmora
