// The quarantine against the prefix's real files and registry, in both views: what a
// cleaning removes comes back exactly, and what cannot be saved is not removed.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "clean/cleaning_run.h"
#include "clean/quarantine_win32.h"
#include "clean/removal_platform_win32.h"
#include "win32/test_prefix_win32.h"

namespace velmora {
namespace {

// --- What a file or a key is, read back from the machine -----------------------------------

struct FileState {
  bool exists = false;
  std::vector<std::uint8_t> bytes;
  DWORD attributes = 0;
  std::uint64_t created = 0, written = 0;
  // Two absent files compare equal, since the other members keep their defaults. The last access
  // time is not recorded, so reading a file between two snapshots does not make them differ.
  bool operator==(const FileState&) const = default;
};

FileState ReadFileState(const std::wstring& path) {
  FileState state;
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  // A file that is there but cannot be opened reads as absent too, for instance while somebody
  // holds it without sharing. Where that matters the tests ask Exists(), which opens nothing.
  if (!file) return state;
  state.exists = true;
  BY_HANDLE_FILE_INFORMATION info = {};
  GetFileInformationByHandle(file.Get(), &info);
  state.attributes = info.dwFileAttributes;
  state.created =
      (std::uint64_t(info.ftCreationTime.dwHighDateTime) << 32) | info.ftCreationTime.dwLowDateTime;
  state.written = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                  info.ftLastWriteTime.dwLowDateTime;
  std::vector<std::uint8_t> buffer(65536);
  DWORD done = 0;
  // At the end of the file ReadFile succeeds with zero bytes, and that ends the loop: 100000 bytes
  // come as 65536, then 34464, then 0.
  while (ReadFile(file.Get(), buffer.data(), 65536, &done, nullptr) && done > 0) {
    state.bytes.insert(state.bytes.end(), buffer.begin(), buffer.begin() + done);
  }
  return state;
}

// Every value (name -> type and data) and every subkey, recursively, as one sorted text.
std::string KeyState(HKEY root, const std::wstring& path, REGSAM view) {
  UniqueRegistryKey key;
  // "absent" is a key that cannot be opened; a key that is there without values or subkeys gives
  // "{}". The tests rely on the difference, because removing a value must leave its key behind.
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Receive()) != 0) return "absent";
  // The map sorts the entries, so the order in which the registry lists them does not count: a
  // restored key may list them differently. The prefixes "v:" and "k:" keep a value and a subkey
  // of the same name apart.
  std::map<std::wstring, std::string> parts;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    // Set anew for each value, because the call replaces it with the length of the name it
    // returned. The registry allows 16383 characters in a value name, plus the terminator.
    DWORD units = 16384;
    DWORD type = 0;
    std::vector<BYTE> data(1 << 16);
    DWORD size = static_cast<DWORD>(data.size());
    // Any error ends the listing, not just the end of the values. Data over the 65536 bytes of the
    // buffer would therefore cut the text short, so what is planted must stay below that.
    if (RegEnumValueW(key.Get(), i, name, &units, nullptr, &type, data.data(), &size) != 0) break;
    std::string text = "v type=" + std::to_string(type) + " data=";
    for (DWORD k = 0; k < size; ++k) text += std::to_string(data[k]) + ",";
    parts[L"v:" + std::wstring(name, units)] = text;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD units = 256;
    if (RegEnumKeyExW(key.Get(), i, name, &units, nullptr, nullptr, nullptr, nullptr) != 0) break;
    const std::wstring child(name, units);
    parts[L"k:" + child] = KeyState(root, path + L"\\" + child, view);
  }
  std::string all = "{";
  for (const auto& [name, text] : parts) {
    // The names are narrowed to one byte a character, which is enough while the planted value and
    // key names are plain ASCII.
    all += std::string(name.begin(), name.end()) + "=" + text + ";";
  }
  return all + "}";
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// --- Planting -------------------------------------------------------------------------------

std::wstring TestFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"velmora-quarantine-test";
}

// Creates the file or replaces what is there. A failed ASSERT leaves only this function and not
// the calling test, which goes on with the failure recorded.
void Plant(const std::wstring& path, const std::vector<std::uint8_t>& bytes, DWORD attributes) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file) << GetLastError();
  DWORD done = 0;
  if (!bytes.empty()) WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &done, nullptr);
  // An old time, so that a restore that loses it shows.
  const FILETIME old = {0x12345678, 0x01C00000};
  SetFileTime(file.Get(), &old, &old, &old);
  file.Reset();
  // Zero leaves the attributes the file got when it was created. Tests that compare them take
  // their snapshot after planting, so they need not know what those are.
  if (attributes != 0) SetFileAttributesW(path.c_str(), attributes);
}

// Creates the missing keys along the path or opens the ones there, so a tree can grow one value at
// a time. The bytes are written as given, which lets a test store data that does not fit its type,
// such as a REG_SZ of no bytes. An empty name sets the key's default value.
void SetRaw(HKEY root, const std::wstring& path, REGSAM view, const wchar_t* name, DWORD type,
            const std::vector<BYTE>& data) {
  UniqueRegistryKey key;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                            key.Receive(), nullptr),
            0);
  // data() of an empty vector may be null, so empty data is passed as a valid pointer with length
  // 0.
  static const BYTE kNothing = 0;
  ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, type, data.empty() ? &kNothing : data.data(),
                           DWORD(data.size())),
            0);
}

// Every value type the registry has, the default value and empty data, on a key with nested
// subkeys.
void PlantKeyTree(HKEY root, const std::wstring& path, REGSAM view, BYTE mark) {
  // UTF-16 text as the registry stores it, low byte first and with a terminator: U+00E9 becomes E9
  // 00, and 00 00 closes the text.
  const auto text = [](const wchar_t* s) {
    std::vector<BYTE> bytes;
    for (; *s; ++s) {
      bytes.push_back(BYTE(*s & 0xFF));
      bytes.push_back(BYTE(*s >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
  };
  SetRaw(root, path, view, L"", REG_SZ, text(L"default"));
  SetRaw(root, path, view, L"sz", REG_SZ, text(L"\u00e9t\u00e9"));
  SetRaw(root, path, view, L"expand", REG_EXPAND_SZ, text(L"%SystemRoot%\\x"));
  // The empty string in the middle puts two terminators in a row before "b". A copy that took them
  // for the end of the list would lose the last string.
  SetRaw(root, path, view, L"multi", REG_MULTI_SZ,
         {'a', 0, 0, 0, 0, 0, 'b', 0, 0, 0, 0, 0});  // "a", "", "b"
  // `mark` differs from tree to tree (32, 64 and 1), so a tree restored from another one's copy
  // does not compare equal.
  SetRaw(root, path, view, L"binary", REG_BINARY, {'M', 'Z', 0, 255, mark});
  SetRaw(root, path, view, L"dword", REG_DWORD, {mark, 0, 0, 0});
  SetRaw(root, path, view, L"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, mark});
  SetRaw(root, path, view, L"none", REG_NONE, {});
  // No bytes at all, not even a terminator. A copy that wrote an empty string back would give two
  // bytes, and KeyState would show them.
  SetRaw(root, path, view, L"emptysz", REG_SZ, {});
  // Child gets no values of its own and exists just as the way to Grandchild, so a copy has to
  // follow keys that hold nothing but subkeys.
  SetRaw(root, path + L"\\Child\\Grandchild", view, L"deep", REG_DWORD, {7, 0, 0, 0});
  SetRaw(root, path + L"\\Empty", view, L"x", REG_BINARY, {});
}

// Under HKEY_LOCAL_MACHINE, 64-bit Windows keeps Software apart for its two registry views; under
// HKEY_CURRENT_USER both views share it. That is why the tests name a view for the first and pass
// 0 for the second.
constexpr wchar_t kRoot[] = L"Software\\VelmoraQuarantineTest";

// One object as a scan would report it. Files carry FoundInView::kNone. A registry value is
// written as its key, a backslash and its name, so a location ending in a backslash means the
// key's default value.
struct Planted {
  std::u16string location;
  LocationKind kind;
  FoundInView view;
};

// The tests work on the real quarantine folder, which SetUp finds or creates and nothing here
// empties between tests. Each test therefore follows its own runs by the id that Clean hands back,
// and does not count on the folder holding nothing else.
class QuarantineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The result is ignored, because the call fails when an earlier test has already made the
    // folder.
    CreateDirectoryW(TestFolder().c_str(), nullptr);
    std::u16string error;
    const auto folder = QuarantineFolder(true, error);
    ASSERT_TRUE(folder.has_value()) << std::string(error.begin(), error.end());
    folder_ = *folder;
  }

  // One cleaning run over the targets, as the program makes it.
  CleaningSummary Clean(const std::vector<Planted>& planted, std::u16string& runId) {
    std::vector<CleaningTarget> targets;
    for (std::size_t i = 0; i < planted.size(); ++i) {
      // The second member is the position in `planted`. The tests read the summary's outcomes,
      // reasons and quarantine items by that same position.
      targets.push_back({1, std::uint32_t(i), planted[i].location, planted[i].kind, planted[i].view,
                         u"adware.test"});
    }
    WindowsRemovalPlatform platform;
    CleaningQuarantine quarantine;
    CleaningSummary summary =
        CleanLocations(targets, platform, &quarantine.Get(), platform.UseViewDeletion());
    // The id has to be taken here, since the quarantine object is gone once the function returns.
    // It is empty when nothing could be saved.
    runId = quarantine.RunId();
    return summary;
  }

  std::vector<RestoreResult> Restore(std::u16string_view what, bool force = false) {
    // The folder is read anew for each call, so a restore works from what is on disk and not from
    // an earlier listing.
    return RestoreFromQuarantine(folder_, ReadQuarantine(folder_), what, force);
  }

  // The pointer leads into listing_ and holds until the next call, which replaces the listing. A
  // null result means that no readable run has this id, which is how the tests see that a run was
  // fully restored.
  const QuarantineRun* Run(const std::u16string& id) {
    listing_ = ReadQuarantine(folder_);
    for (const QuarantineRun& run : listing_.runs) {
      if (run.id == id) return &run;
    }
    return nullptr;
  }

  std::wstring folder_;
  QuarantineListing listing_;
};

// Without a second view, what is planted through KEY_WOW64_64KEY lands in the one registry there
// is, and the tests then report it as found in the 32-bit view.
const bool kSixtyFour = CurrentTestPrefix() == TestPrefix::k64Bit;

TEST_F(QuarantineTest, CleanedObjectsComeBackExactly) {
  const std::wstring folder = TestFolder();
  std::vector<std::uint8_t> binary(100000);
  // i * 31 alone repeats every 256 bytes, so blocks stored in the wrong order could still compare
  // equal. The second term moves the pattern on every 512 bytes: byte 0 gets 0, byte 512 gets 1.
  // The whole repeats after 131072 bytes, which is more than the file has.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = std::uint8_t(i * 31 + (i >> 9));
  binary[0] = 'M';
  binary[1] = 'Z';
  // 184 characters with the extension, within the 255 a single file name may have.
  const std::wstring longName = folder + L"\\" + std::wstring(180, L'l') + L".dll";
  const struct {
    std::wstring path;
    std::vector<std::uint8_t> bytes;
    DWORD attributes;
  } files[] = {
      {folder + L"\\binary.exe", binary, 0},
      {folder + L"\\empty.dll", {}, 0},
      {folder + L"\\readonly.dll", {'r', 'o'}, FILE_ATTRIBUTE_READONLY},
      {folder + L"\\hidden.dll", {'h'}, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
      {longName, {'l'}, FILE_ATTRIBUTE_ARCHIVE},
      {folder + L"\\\u00e9l\u00e8ve-\u4e2d\u6587-\u0434\u0430.dll", {'u'}, 0},
  };
  std::vector<Planted> planted;
  std::map<std::wstring, FileState> fileBefore;
  for (const auto& f : files) {
    Plant(f.path, f.bytes, f.attributes);
    fileBefore[f.path] = ReadFileState(f.path);
    ASSERT_TRUE(fileBefore[f.path].exists);
    planted.push_back({ToUtf16(f.path), LocationKind::kFile, FoundInView::kNone});
  }

  // Keys and values in both views (one and the same on 32-bit Windows), each found in one.
  const std::wstring keyPath = std::wstring(kRoot) + L"\\Tree";
  const std::wstring valueKey = std::wstring(kRoot) + L"\\Values";
  const std::u16string machine = u"HKEY_LOCAL_MACHINE\\";
  PlantKeyTree(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY, 32);
  // The suffix keeps the two trees apart where there is one view; under the same path the second
  // would overwrite the first.
  PlantKeyTree(HKEY_LOCAL_MACHINE, keyPath + L"64", KEY_WOW64_64KEY, 64);
  PlantKeyTree(HKEY_CURRENT_USER, keyPath, 0, 1);
  SetRaw(HKEY_LOCAL_MACHINE, valueKey, KEY_WOW64_32KEY, L"multi", REG_MULTI_SZ, {0, 0, 0, 0});
  SetRaw(HKEY_LOCAL_MACHINE, valueKey, KEY_WOW64_64KEY, L"bin64", REG_BINARY, {1, 2, 3});
  SetRaw(HKEY_LOCAL_MACHINE, valueKey, KEY_WOW64_32KEY, L"", REG_DWORD, {5, 0, 0, 0});
  SetRaw(HKEY_LOCAL_MACHINE, valueKey, KEY_WOW64_32KEY, L"keep", REG_SZ, {'k', 0, 0, 0});
  const std::map<std::pair<HKEY, std::wstring>, REGSAM> keys = {
      {{HKEY_LOCAL_MACHINE, keyPath}, KEY_WOW64_32KEY},
      {{HKEY_LOCAL_MACHINE, keyPath + L"64"}, KEY_WOW64_64KEY},
      {{HKEY_CURRENT_USER, keyPath}, 0},
      {{HKEY_LOCAL_MACHINE, valueKey}, KEY_WOW64_32KEY},
      {{HKEY_LOCAL_MACHINE, valueKey + L"\\"}, KEY_WOW64_64KEY},
  };
  std::map<std::pair<HKEY, std::wstring>, std::string> keyBefore;
  for (const auto& [key, view] : keys) keyBefore[key] = KeyState(key.first, key.second, view);
  planted.push_back({machine + ToUtf16(keyPath), LocationKind::kRegistryKey, FoundInView::k32});
  // The suffix comes after the conversion, so the location names the "64" tree planted above.
  planted.push_back({machine + ToUtf16(keyPath) + u"64", LocationKind::kRegistryKey,
                     kSixtyFour ? FoundInView::k64 : FoundInView::k32});
  planted.push_back(
      {u"HKEY_CURRENT_USER\\" + ToUtf16(keyPath), LocationKind::kRegistryKey, FoundInView::k32});
  planted.push_back(
      {machine + ToUtf16(valueKey) + u"\\multi", LocationKind::kRegistryValue, FoundInView::k32});
  planted.push_back({machine + ToUtf16(valueKey) + u"\\bin64", LocationKind::kRegistryValue,
                     kSixtyFour ? FoundInView::k64 : FoundInView::k32});
  planted.push_back(
      {machine + ToUtf16(valueKey) + u"\\", LocationKind::kRegistryValue, FoundInView::k32});

  std::u16string runId;
  const CleaningSummary summary = Clean(planted, runId);
  ASSERT_FALSE(runId.empty());
  EXPECT_EQ(summary.removed, planted.size());
  for (std::size_t i = 0; i < planted.size(); ++i) {
    // An item id for each target shows that it was saved and not just removed.
    EXPECT_FALSE(summary.quarantineItems[i].empty()) << i;
  }
  for (const auto& f : files) EXPECT_FALSE(ReadFileState(f.path).exists);
  EXPECT_EQ(KeyState(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY), "absent");
  EXPECT_EQ(KeyState(HKEY_LOCAL_MACHINE, keyPath + L"64", KEY_WOW64_64KEY), "absent");
  EXPECT_EQ(KeyState(HKEY_CURRENT_USER, keyPath, 0), "absent");
  // Of the values' key only what was named went; "keep" stays.
  EXPECT_NE(KeyState(HKEY_LOCAL_MACHINE, valueKey, KEY_WOW64_32KEY).find("v:keep"),
            std::string::npos);

  // The stored copies hide what they hold.
  const QuarantineRun* run = Run(runId);
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run->items.size(), planted.size());
  // The first item is binary.exe, the first target cleaned, so its record starts the pack at
  // offset 0. The checks below look for its two opening letters and for a stretch of its plain
  // content.
  const FileState stored = ReadFileState(folder_ + L"\\" + ToWide(run->items[0].stored));
  EXPECT_EQ(run->items[0].offset, 0u);
  ASSERT_GT(stored.bytes.size(), 2u);
  EXPECT_FALSE(stored.bytes[0] == 'M' && stored.bytes[1] == 'Z');
  // The 32 bytes from position 1000 must not turn up anywhere in the pack. This catches a copy
  // that disguises the start of the file and leaves the rest readable.
  EXPECT_EQ(std::search(stored.bytes.begin(), stored.bytes.end(), binary.begin() + 1000,
                        binary.begin() + 1032),
            stored.bytes.end());
  // The manifest keeps the size of the original, whatever the stored record takes.
  EXPECT_EQ(run->items[0].file.size, binary.size());

  // Back, exactly; and the quarantine forgets the run.
  const std::vector<RestoreResult> restored = Restore(runId);
  ASSERT_EQ(restored.size(), planted.size());
  for (const RestoreResult& r : restored) {
    EXPECT_EQ(r.status, RestoreResult::Status::kRestored)
        << std::string(r.reason.begin(), r.reason.end());
  }
  for (const auto& f : files) {
    SCOPED_TRACE(std::string(f.path.begin(), f.path.end()));
    // Compares content, attributes, creation time and write time at once. Plant gave the files an
    // old time, so a restore that left them with the current one would fail here.
    EXPECT_TRUE(ReadFileState(f.path) == fileBefore[f.path]);
  }
  for (const auto& [key, view] : keys) {
    EXPECT_EQ(KeyState(key.first, key.second, view), keyBefore[key]);
  }
  EXPECT_EQ(Run(runId), nullptr);
  // With its last item restored, the run's manifest must go from the disk as well as from the
  // listing.
  EXPECT_FALSE(Exists(folder_ + L"\\" + ToWide(QuarantineManifestName(runId))));
}

// Found in one view, removed in that one only: the copy in the other view stays.
TEST_F(QuarantineTest, ValueFoundInTheSixtyFourBitViewIsRemovedThere) {
  if (!kSixtyFour) GTEST_SKIP() << "one view";
  const std::wstring key = std::wstring(kRoot) + L"\\Toolbar";
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    SetRaw(HKEY_LOCAL_MACHINE, key, view, L"{bad}", REG_BINARY, {1});
  }
  const std::u16string location = u"HKEY_LOCAL_MACHINE\\" + ToUtf16(key) + u"\\{bad}";
  std::u16string runId;
  EXPECT_EQ(Clean({{location, LocationKind::kRegistryValue, FoundInView::k64}}, runId).removed, 1u);
  // "{}" and not "absent": the value went and its key stayed. The other view must still hold its
  // copy until the second cleaning names it.
  EXPECT_EQ(KeyState(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY), "{}");
  EXPECT_NE(KeyState(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY), "{}");
  EXPECT_EQ(Clean({{location, LocationKind::kRegistryValue, FoundInView::k32}}, runId).removed, 1u);
  EXPECT_EQ(KeyState(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY), "{}");
}

TEST_F(QuarantineTest, WhatCannotBeSavedStays) {
  const std::wstring folder = TestFolder();
  // Held open by someone who shares nothing: it cannot be read.
  const std::wstring locked = folder + L"\\locked.dll";
  Plant(locked, {'x'}, 0);
  // Sharing nothing makes every later attempt to open the file for reading fail for as long as
  // `holder` lives, so the cleaning gets no copy to keep.
  UniqueFile holder(
      CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  // Over 256 MiB (sparse: it takes no room).
  const std::wstring large = folder + L"\\large.bin";
  {
    UniqueFile file(
        CreateFileW(large.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER size;
    // One byte over the limit: 256 * 1048576 + 1 = 268435457.
    size.QuadPart = (256ll << 20) + 1;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN));
    // Moving the end of the file sets its length without writing the content. The handle closes
    // with the block, so the size and not a held file is what stops the cleaning.
    ASSERT_TRUE(SetEndOfFile(file.Get()));
  }
  std::u16string runId;
  const CleaningSummary summary = Clean({{ToUtf16(locked), LocationKind::kFile, FoundInView::kNone},
                                         {ToUtf16(large), LocationKind::kFile, FoundInView::kNone}},
                                        runId);
  EXPECT_EQ(summary.left, 2u);
  EXPECT_EQ(summary.outcomes[0], RemovalOutcome::kLeft);
  EXPECT_NE(summary.reasons[0].find(u"cannot be read"), std::u16string::npos);
  EXPECT_NE(summary.reasons[1].find(u"256 MiB"), std::u16string::npos);
  // Nothing was saved, so there is no run to restore from.
  EXPECT_TRUE(runId.empty());
  holder.Reset();
  EXPECT_TRUE(Exists(locked));
  EXPECT_TRUE(Exists(large));
  DeleteFileW(large.c_str());
}

TEST_F(QuarantineTest, RestoreRefusesWhatIsThereAgainUnlessForced) {
  const std::wstring path = TestFolder() + L"\\again.dll";
  Plant(path, {'o', 'l', 'd'}, 0);
  const std::wstring valueKey = std::wstring(kRoot) + L"\\Again";
  SetRaw(HKEY_CURRENT_USER, valueKey, 0, L"v", REG_DWORD, {1, 0, 0, 0});
  std::u16string runId;
  Clean({{ToUtf16(path), LocationKind::kFile, FoundInView::kNone},
         {u"HKEY_CURRENT_USER\\" + ToUtf16(valueKey) + u"\\v", LocationKind::kRegistryValue,
          FoundInView::k32}},
        runId);
  ASSERT_FALSE(Exists(path));
  // Same length, attributes, creation time and write time as the saved file, so the refusal has to
  // come from comparing the bytes.
  Plant(path, {'n', 'e', 'w'}, 0);
  SetRaw(HKEY_CURRENT_USER, valueKey, 0, L"v", REG_DWORD, {2, 0, 0, 0});

  std::vector<RestoreResult> results = Restore(runId);
  ASSERT_EQ(results.size(), 2u);
  for (const RestoreResult& r : results) EXPECT_EQ(r.status, RestoreResult::Status::kExists);
  EXPECT_EQ(ReadFileState(path).bytes, (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  // A refused restore must keep both items, or the forced one below would have nothing to put
  // back.
  ASSERT_NE(Run(runId), nullptr);
  EXPECT_EQ(Run(runId)->items.size(), 2u);

  // Back as they were saved, they count as put back; only other data is refused.
  results = Restore(runId, true);
  for (const RestoreResult& r : results) EXPECT_EQ(r.status, RestoreResult::Status::kRestored);
  EXPECT_EQ(ReadFileState(path).bytes, (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  // KeyState writes a number's bytes in stored order, low byte first, so the saved 1 reads 1,0,0,0
  // where the newer value would read 2,0,0,0.
  EXPECT_NE(KeyState(HKEY_CURRENT_USER, valueKey, 0).find("data=1,0,0,0"), std::string::npos);
  EXPECT_EQ(Run(runId), nullptr);
}

// A run stopped between the copy and the removal leaves the object as it was saved: putting
// it back has nothing to write over, so it is no conflict.
TEST_F(QuarantineTest, WhatIsThereExactlyAsSavedCountsAsRestored) {
  const std::wstring path = TestFolder() + L"\\same.dll";
  const std::vector<std::uint8_t> bytes = {'s', 'a', 'm', 'e'};
  Plant(path, bytes, 0);
  const std::wstring key = std::wstring(kRoot) + L"\\Same";
  SetRaw(HKEY_CURRENT_USER, key + L"\\Sub", 0, L"v", REG_DWORD, {3, 0, 0, 0});
  SetRaw(HKEY_CURRENT_USER, key, 0, L"w", REG_SZ, {'w', 0, 0, 0});
  std::u16string runId;
  Clean({{ToUtf16(path), LocationKind::kFile, FoundInView::kNone},
         {u"HKEY_CURRENT_USER\\" + ToUtf16(key), LocationKind::kRegistryKey, FoundInView::k32}},
        runId);
  ASSERT_FALSE(Exists(path));
  // Back by other hands: the file as it was, and a part of the key.
  Plant(path, bytes, 0);
  // Sub stays missing on purpose. What is there agrees with the saved key, so it is no conflict,
  // but the restore still has to add the rest.
  SetRaw(HKEY_CURRENT_USER, key, 0, L"w", REG_SZ, {'w', 0, 0, 0});
  const std::vector<RestoreResult> results = Restore(runId);
  ASSERT_EQ(results.size(), 2u);
  for (const RestoreResult& r : results) {
    EXPECT_EQ(r.status, RestoreResult::Status::kRestored)
        << std::string(r.reason.begin(), r.reason.end());
  }
  EXPECT_NE(KeyState(HKEY_CURRENT_USER, key, 0).find("k:Sub"), std::string::npos);
  EXPECT_EQ(Run(runId), nullptr);
}

// The names that Windows will rename or delete at its next start, as one text; empty when there
// are none or the key cannot be read. Zero characters become bars and letters become lower case,
// so a plain find() works. A deletion is a name followed by an empty one, so it shows as the name
// and two bars.
std::wstring PendingOperations() {
  UniqueRegistryKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_READ, key.Receive()) != 0) {
    return {};
  }
  std::vector<wchar_t> data(65536);
  // The registry counts in bytes, both for the room given and for the size returned, hence the
  // division below.
  DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr,
                       reinterpret_cast<BYTE*>(data.data()), &size) != 0) {
    return {};
  }
  std::wstring text(data.data(), size / sizeof(wchar_t));
  for (wchar_t& c : text) c = c == 0 ? L'|' : static_cast<wchar_t>(towlower(c));
  return text;
}

// Put back before the next start, a file in use that the cleaning scheduled for deletion
// then stays: its pending deletion goes, the others' stay.
TEST_F(QuarantineTest, RestoredFileInUseIsNoLongerDeletedAtTheNextStart) {
  const std::wstring held = TestFolder() + L"\\in-use.dll";
  const std::wstring other = TestFolder() + L"\\other-in-use.dll";
  Plant(held, {'u'}, 0);
  Plant(other, {'o'}, 0);
  std::u16string runId, otherRun;
  {
    // Sharing for reading lets the cleaning copy the file, while the missing FILE_SHARE_DELETE
    // keeps it from being deleted. That is what turns a removal into a scheduled one.
    UniqueFile a(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr));
    UniqueFile b(CreateFileW(other.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             0, nullptr));
    ASSERT_TRUE(a && b);
    const CleaningSummary summary =
        Clean({{ToUtf16(held), LocationKind::kFile, FoundInView::kNone}}, runId);
    ASSERT_EQ(summary.outcomes[0], RemovalOutcome::kScheduled);
    // A second run for the other file, so that restoring the first has a foreign entry in the list
    // to leave alone.
    ASSERT_EQ(
        Clean({{ToUtf16(other), LocationKind::kFile, FoundInView::kNone}}, otherRun).outcomes[0],
        RemovalOutcome::kScheduled);
  }
  ASSERT_NE(PendingOperations().find(L"in-use.dll"), std::wstring::npos);
  const std::vector<RestoreResult> results = Restore(runId);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, RestoreResult::Status::kRestored);
  const std::wstring pending = PendingOperations();
  // The backslash matters: without it the search would also find "other-in-use.dll", whose entry
  // must stay.
  EXPECT_EQ(pending.find(L"\\in-use.dll"), std::wstring::npos) << pending;
  EXPECT_NE(pending.find(L"other-in-use.dll"), std::wstring::npos) << pending;
  EXPECT_TRUE(Exists(held));
}

TEST_F(QuarantineTest, DamagedManifestLosesNothingAndOthersStillRestore) {
  const std::wstring first = TestFolder() + L"\\first.dll";
  const std::wstring second = TestFolder() + L"\\second.dll";
  Plant(first, {'1'}, 0);
  Plant(second, {'2'}, 0);
  std::u16string damagedRun, goodRun;
  Clean({{ToUtf16(first), LocationKind::kFile, FoundInView::kNone}}, damagedRun);
  Clean({{ToUtf16(second), LocationKind::kFile, FoundInView::kNone}}, goodRun);
  const std::wstring manifest = folder_ + L"\\" + ToWide(QuarantineManifestName(damagedRun));
  // Kept whole, so that the manifest can be mended byte for byte at the end.
  const FileState before = ReadFileState(manifest);
  ASSERT_TRUE(before.exists);
  {
    UniqueFile file(
        CreateFileW(manifest.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD done = 0;
    // OPEN_EXISTING does not shorten the file: six bytes are overwritten and the rest stays as it
    // was.
    WriteFile(file.Get(), "XXXXXX", 6, &done, nullptr);
  }
  const QuarantineListing listing = ReadQuarantine(folder_);
  ASSERT_EQ(listing.errors.size(), 1u);
  // The error has to name the manifest, so that a user can tell which run is affected. The run
  // itself is missing from the listing, and a restore by its id then finds nothing.
  EXPECT_NE(listing.errors[0].find(QuarantineManifestName(damagedRun)), std::u16string::npos);
  EXPECT_EQ(Restore(damagedRun).size(), 0u);
  // The next cleaning leaves the damaged run's copies alone too.
  { CleaningQuarantine next; }
  EXPECT_TRUE(Exists(folder_ + L"\\" + ToWide(damagedRun) + L".pack"));
  ASSERT_EQ(Restore(goodRun).size(), 1u);
  EXPECT_TRUE(Exists(second));
  // Nothing of the damaged run was deleted: mended, it restores.
  {
    UniqueFile file(
        CreateFileW(manifest.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD done = 0;
    WriteFile(file.Get(), before.bytes.data(), DWORD(before.bytes.size()), &done, nullptr);
  }
  const std::vector<RestoreResult> mended = Restore(damagedRun);
  ASSERT_EQ(mended.size(), 1u);
  EXPECT_EQ(mended[0].status, RestoreResult::Status::kRestored);
  EXPECT_TRUE(Exists(first));
}

// The trustees of a folder's access list, as SID texts.
std::vector<std::string> Trustees(const std::wstring& folder) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::vector<std::string> trustees;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    // Matches none of the SIDs the test looks for, so a folder whose list cannot be read fails the
    // checks that demand one.
    return {"unreadable"};
  }
  // Windows treats a null list as open to everybody, but it gives no trustees here. The test also
  // demands the local system's entry, so such a folder does not pass.
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    wchar_t* sid = nullptr;
    // Entries that allow access are the ones of interest; those of other types are skipped. The
    // SID lies inside the entry, starting at SidStart, while its text is allocated by the call and
    // freed below.
    if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) &&
        ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        ConvertSidToStringSidW(&ace->SidStart, &sid)) {
      trustees.push_back(std::string(sid, sid + wcslen(sid)));
      LocalFree(sid);
    }
  }
  // `dacl` points into the descriptor and is freed with it, so this has to wait until the loop is
  // done.
  LocalFree(descriptor);
  return trustees;
}

TEST_F(QuarantineTest, OldRunsArePurgedAtTheStartOfACleaning) {
  constexpr std::int64_t kDay = 24 * 60 * 60;
  const struct {
    const char16_t* id;
    std::int64_t age;
    // One day on either side of the 90-day limit, so the time the test itself takes cannot change
    // the result.
    bool purged;
  } runs[] = {{u"19990101-000000-00000001", 91 * kDay, true},
              {u"19990101-000000-00000002", 89 * kDay, false}};
  for (const auto& r : runs) {
    QuarantineRun run;
    run.id = r.id;
    // The two ids begin alike, so the ages can be told apart by this time alone.
    run.created = QuarantineNow() - r.age;
    QuarantineItem item;
    item.id = run.id + u"-1";
    item.kind = LocationKind::kRegistryValue;
    item.location = u"HKEY_CURRENT_USER\\Software\\Old\\v";
    item.stored = run.id + u".pack";
    // Matches the 16 filler bytes planted as the pack below. They are no real record, and nothing
    // here tries to restore them.
    item.storedSize = 16;
    run.items.push_back(item);
    const std::string manifest = QuarantineManifestJson(run);
    Plant(folder_ + L"\\" + ToWide(QuarantineManifestName(run.id)),
          std::vector<std::uint8_t>(manifest.begin(), manifest.end()), 0);
    Plant(folder_ + L"\\" + ToWide(item.stored), std::vector<std::uint8_t>(16, 1), 0);
  }
  // Creating the object is enough to purge; nothing needs to be cleaned.
  CleaningQuarantine quarantine;
  for (const auto& r : runs) {
    const std::u16string id = r.id;
    EXPECT_EQ(Exists(folder_ + L"\\" + ToWide(id) + L".pack"), !r.purged);
    EXPECT_EQ(Exists(folder_ + L"\\" + ToWide(QuarantineManifestName(id))), !r.purged);
    const bool noted = std::any_of(
        quarantine.Notes().begin(), quarantine.Notes().end(), [&](const std::u16string& note) {
          return note.find(id) != std::u16string::npos &&
                 note.find(u"older than 90 days") != std::u16string::npos;
        });
    // The purged run must be noted with its id and the reason, and the kept one must not be.
    EXPECT_EQ(noted, r.purged);
  }
  // The kept run is removed by hand, as its pack could not be restored and it would otherwise stay
  // in the folder the other tests use.
  DeleteFileW((folder_ + L"\\" + ToWide(QuarantineManifestName(runs[1].id))).c_str());
  DeleteFileW((folder_ + L"\\" + ToWide(runs[1].id) + L".pack").c_str());
}

// Wine keeps no access list of its own on files: it maps the list to the owner's, the group's
// and everybody's rights of the Unix folder and reports them back as such. What shows is what
// matters: nobody but the owner (the administrators) and the local system may enter a
// quarantine folder as the program makes it, where a folder made without the list lets
// everybody in. (Wine maps the list of the creating call in the 64-bit prefix only, and not
// every later setting of it, so the folder is made anew here.)
TEST_F(QuarantineTest, FolderIsClosedToEverybodyElse) {
  if (CurrentTestPrefix() == TestPrefix::k32Bit) GTEST_SKIP() << "Wine maps no list here";
  // The well-known SIDs of everyone, of authenticated users and of the Users group.
  const std::vector<std::string> others = {"S-1-1-0", "S-1-5-11", "S-1-5-32-545"};
  const auto opensToOthers = [&](const std::vector<std::string>& trustees) {
    return std::any_of(trustees.begin(), trustees.end(), [&](const std::string& sid) {
      return std::find(others.begin(), others.end(), sid) != others.end();
    });
  };
  const std::wstring plain = TestFolder() + L"\\plain-folder";
  CreateDirectoryW(plain.c_str(), nullptr);
  // The counter-check: an ordinary folder must show as open. Otherwise the check below could pass
  // simply because the access list was misread.
  EXPECT_TRUE(opensToOthers(Trustees(plain)));

  const std::wstring aside = folder_ + L".aside";
  // An existing folder would be used as it is, so the real one steps aside. The list is read, the
  // new folder removed and the old one moved back before anything is judged, so a failed EXPECT
  // still leaves the later tests their quarantine.
  ASSERT_TRUE(MoveFileW(folder_.c_str(), aside.c_str()));
  std::u16string error;
  const auto made = QuarantineFolder(true, error);
  ASSERT_TRUE(made.has_value());
  const std::vector<std::string> trustees = Trustees(*made);
  RemoveDirectoryW(made->c_str());
  ASSERT_TRUE(MoveFileW(aside.c_str(), folder_.c_str()));
  EXPECT_FALSE(opensToOthers(trustees)) << ::testing::PrintToString(trustees);
  // The SID of the local system, which must keep its access.
  EXPECT_NE(std::find(trustees.begin(), trustees.end(), "S-1-5-18"), trustees.end());
}

// Run by quarantine_full_volume_test.sh with a 1 MiB file system mounted on the quarantine
// folder: what does not fit stays where it is, what fits goes.
TEST_F(QuarantineTest, FullVolume) {
  if (std::getenv("VELMORA_QUARANTINE_FULL") == nullptr) GTEST_SKIP() << "needs the small volume";
  const std::wstring big = TestFolder() + L"\\big.bin";
  const std::wstring small = TestFolder() + L"\\small.bin";
  // 3145728 bytes, three times the volume, so it cannot fit. It is cleaned first, so that its
  // failed copy has to be cleared away before the small file can be saved.
  Plant(big, std::vector<std::uint8_t>(3u << 20, 0x5A), 0);
  Plant(small, std::vector<std::uint8_t>(1000, 0x33), 0);
  std::u16string runId;
  const CleaningSummary summary = Clean({{ToUtf16(big), LocationKind::kFile, FoundInView::kNone},
                                         {ToUtf16(small), LocationKind::kFile, FoundInView::kNone}},
                                        runId);
  EXPECT_EQ(summary.outcomes[0], RemovalOutcome::kLeft);
  EXPECT_NE(summary.reasons[0].find(u"full"), std::u16string::npos)
      << std::string(summary.reasons[0].begin(), summary.reasons[0].end());
  // The original must keep its full length after the failed copy.
  EXPECT_EQ(ReadFileState(big).bytes.size(), 3u << 20);
  EXPECT_EQ(summary.outcomes[1], RemovalOutcome::kRemoved);
  EXPECT_FALSE(Exists(small));
  // No half copy is left behind in the quarantine.
  const QuarantineRun* run = Run(runId);
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run->items.size(), 1u);
  // The pack held the small file's record only: the big one was cut off again.
  EXPECT_EQ(run->items[0].offset, 0u);
  const std::wstring pack = folder_ + L"\\" + ToWide(run->items[0].stored);
  // The pack is exactly as long as its one record, so no bytes of the big file are left at its
  // end.
  EXPECT_EQ(ReadFileState(pack).bytes.size(), run->items[0].storedSize);
  EXPECT_EQ(Restore(runId).size(), 1u);
  EXPECT_EQ(ReadFileState(small).bytes.size(), 1000u);
  // Once its last item is restored, the pack has to go too and give its room back.
  EXPECT_FALSE(Exists(pack));
}

}  // namespace
}  // namespace velmora
