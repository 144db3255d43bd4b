// The module and report phases for real, under Wine, against processes of ours that load
// test DLLs made by the build and signed at test time (run_fingerprint_tests.sh), and, in the
// 64-bit prefix, a 64-bit one that loads a 64-bit DLL, which only the embedded module lister
// can read. The
// expected values come from make_fixture.py: hashlib for the digests, openssl for the
// certificate.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/hash/sha1.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "fingerprint/catalog_hash.h"
#include "fingerprint/certificate_info.h"
#include "fingerprint/file_report_source_win32.h"
#include "fingerprint/file_sections.h"
#include "fingerprint/file_workers_win32.h"
#include "fingerprint/module_files.h"
#include "fingerprint/process_modules_win32.h"
#include "fingerprint/signature_win32.h"
#include "log/scan_report.h"
#include "lookup/request_document.h"
#include "win32/test_prefix_win32.h"

namespace velmora {
namespace {

// Letter case in the folder name on purpose: the module list must fold it.
const std::wstring kFolder = L"C:\\Velmora Fixture\\";
const char* const kModules[] = {"velmora_test_version_two.dll", "velmora_test_version_one.dll",
                                "velmora_test_plain.dll",       "velmora_test_signed.dll",
                                "velmora_test_altered.dll",     "velmora_test_vanishing.dll"};
constexpr std::u16string_view kLookupText = u"Online lookup. Please wait...";
const char* const kHost64 = "velmora_module_host64.exe";
const char* const kModule64 = "velmora_test_module64.dll";

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::u16string ListedPath(const std::string& name) {
  return LowerPathCase(ToUtf16(kFolder + Widen(name)));
}

using Section = std::vector<std::pair<std::u16string, std::u16string>>;

// The sections text split into sections, each its keys and values in order.
std::map<std::u16string, Section> ParseSections(const std::u16string& text,
                                                std::vector<std::u16string>& headers) {
  std::map<std::u16string, Section> sections;
  std::vector<std::u16string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(u"\r\n", start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  Section current;
  const auto finish = [&] {
    for (const auto& [key, value] : current) {
      if (key == u"path") sections[value] = current;
    }
    current.clear();
  };
  for (const std::u16string& line : lines) {
    if (line.starts_with(u"[")) {
      finish();
      headers.push_back(line);
    } else if (const std::size_t equals = line.find(u'='); equals != std::u16string::npos) {
      current.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  finish();
  return sections;
}

std::u16string Value(const Section& section, std::u16string_view key) {
  for (const auto& [name, value] : section) {
    if (name == key) return value;
  }
  return u"(missing)";
}

// The system's processes, remembering how many module paths each one gave.
class RecordingModuleSource final : public ProcessModuleSource {
 public:
  std::uint32_t EnumerateProcessIds(ModuleScan& scan) override {
    return system_.EnumerateProcessIds(scan);
  }
  void BuildDriveMapping(ModuleScan& scan) override { system_.BuildDriveMapping(scan); }
  std::uint32_t CountProcessModules(std::uint32_t processId) override {
    return system_.CountProcessModules(processId);
  }
  std::vector<std::u16string> GetProcessModulePaths(std::uint32_t processId,
                                                    const DriveMapping& mapping) override {
    std::vector<std::u16string> paths = system_.GetProcessModulePaths(processId, mapping);
    pathCounts[processId] = paths.size();
    return paths;
  }
  OtherViewModules ListOtherViewModules(std::span<const std::uint32_t> processIds) override {
    OtherViewModules other = system_.ListOtherViewModules(processIds);
    for (const ProcessModuleList& list : other.lists)
      pathCounts[list.processId] = list.paths.size();
    return other;
  }

  std::map<std::uint32_t, std::size_t> pathCounts;

 private:
  SystemProcessModuleSource system_;
};

class FingerprintPhases : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setupError = RunPhases(); }

  static void TearDownTestSuite() {
    for (UniqueProcess& host : hosts) {
      if (host) TerminateProcess(host.Get(), 0);
    }
    hosts.clear();
  }

  void SetUp() override { ASSERT_EQ(setupError, "") << "the fixture could not be run"; }

  static std::string RunPhases() {
    char fixture[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("VELMORA_FINGERPRINT_FIXTURE", fixture, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "VELMORA_FINGERPRINT_FIXTURE is not set";
    const std::string source = std::string(fixture) + "\\";
    std::ifstream lines(source + "expected.txt");
    for (std::string line; std::getline(lines, line);) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) expected[line.substr(0, equals)] = line.substr(equals + 1);
    }
    if (expected.empty()) return "no expected values in " + source;

    CreateDirectoryW(kFolder.c_str(), nullptr);
    const bool with64 = CurrentTestPrefix() == TestPrefix::k64Bit;
    std::vector<std::string> files(std::begin(kModules), std::end(kModules));
    files.push_back(expected["host"]);
    if (with64) {
      files.push_back(kHost64);
      files.push_back(kModule64);
    }
    for (const std::string& name : files) {
      if (!CopyFileW(Widen(source + name).c_str(), (kFolder + Widen(name)).c_str(), FALSE))
        return "cannot copy " + name;
    }

    // Two hosts load the same DLLs, the second through upper-case paths; in the 64-bit prefix
    // a 64-bit host loads the 64-bit DLL.
    for (const int kind : {0, 1, 2}) {
      if (kind == 2 && !with64) break;
      const bool upper = kind == 1;
      std::wstring command;
      if (kind < 2) {
        command = L"\"" + kFolder + Widen(expected["host"]) + L"\" velmora-ready-" +
                  (upper ? L"upper" : L"plain");
        for (const char* name : kModules) command += L" \"" + kFolder + Widen(name) + L"\"";
      } else {
        command = L"\"" + kFolder + Widen(kHost64) + L"\" velmora-ready-64 \"" + kFolder +
                  Widen(kModule64) + L"\"";
      }
      if (upper) std::transform(command.begin(), command.end(), command.begin(), ::towupper);
      const std::wstring eventName = kind == 2 ? L"velmora-ready-64"
                                     : upper   ? L"VELMORA-READY-UPPER"
                                               : L"velmora-ready-plain";
      const UniqueKernelObject ready(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
      STARTUPINFOW startup = {};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION started = {};
      if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &started))
        return "cannot start the module host";
      CloseHandle(started.hThread);
      hosts.emplace_back(started.hProcess);
      hostIds.push_back(started.dwProcessId);
      const HANDLE waitFor[] = {ready.Get(), started.hProcess};
      if (WaitForMultipleObjects(2, waitFor, FALSE, 30000) != WAIT_OBJECT_0)
        return "the module host did not load its DLLs";
    }

    ModuleScan mapping;
    BuildDriveMapping(mapping);
    hostPaths = GetProcessModulePaths(hostIds[0], mapping.driveMapping);

    state.moduleFileCount = CollectModuleFiles(scan, processes);
    {
      // The same processes once more, counted and read on workers.
      SystemProcessModuleSource pooledSource;
      ThreadFileWorkers workers;
      CollectModuleFiles(pooledScan, pooledSource, &workers, kMaxFileWorkers);
    }
    for (const std::uint32_t id : scan.processIds) {
      const UniqueProcess process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
      BOOL wow64 = FALSE;
      if (process && IsWow64Process(process.Get(), &wow64) && !wow64) wideIds.push_back(id);
    }

    // Between the phases the hosts end and one of their DLLs disappears.
    for (UniqueProcess& host : hosts) {
      TerminateProcess(host.Get(), 0);
      WaitForSingleObject(host.Get(), 30000);
    }
    hosts.clear();
    if (!DeleteFileW((kFolder + L"velmora_test_vanishing.dll").c_str()))
      return "cannot delete the vanishing DLL";

    SystemFileReportSource reportSource;
    BuildFileSections(scan, state, reportSource, kLookupText);
    sections = ParseSections(scan.sectionsText, headers);
    return "";
  }

  static inline std::string setupError;
  static inline std::map<std::string, std::string> expected;
  static inline std::vector<UniqueProcess> hosts;
  static inline std::vector<DWORD> hostIds;
  static inline std::vector<std::u16string> hostPaths;
  static inline RecordingModuleSource processes;
  // The processes IsWow64Process calls native: 64-bit ones in the 64-bit prefix, all of them
  // in the 32-bit one.
  static inline std::vector<std::uint32_t> wideIds;
  static inline ModuleScan scan;
  static inline ModuleScan pooledScan;
  static inline ScanState state;
  static inline std::map<std::u16string, Section> sections;
  static inline std::vector<std::u16string> headers;
};

TEST_F(FingerprintPhases, ModuleListHoldsEachFileOnceInLowerCase) {
  const std::u16string host = ListedPath(expected["host"]);
  ASSERT_FALSE(hostPaths.empty());
  // The main image comes first, in drive form, from the device path the system reports.
  EXPECT_EQ(LowerPathCase(hostPaths[0]), host);
  const auto position = [](const std::u16string& path) {
    return std::find(scan.moduleFiles.begin(), scan.moduleFiles.end(), path) -
           scan.moduleFiles.begin();
  };
  EXPECT_EQ(std::count(scan.moduleFiles.begin(), scan.moduleFiles.end(), host), 1);
  for (const char* name : kModules) {
    const std::u16string path = ListedPath(name);
    EXPECT_EQ(std::count(scan.moduleFiles.begin(), scan.moduleFiles.end(), path), 1) << name;
    EXPECT_LT(position(host), position(path)) << name;
    const auto inHost =
        std::find_if(hostPaths.begin(), hostPaths.end(),
                     [&](const std::u16string& p) { return LowerPathCase(p) == path; });
    EXPECT_GT(inHost - hostPaths.begin(), 0) << name << " is listed after the host's main image";
  }
  for (const std::u16string& path : scan.moduleFiles) {
    EXPECT_EQ(path, LowerPathCase(path));
    EXPECT_LE(path.size(), 259u);
  }
  EXPECT_EQ(state.moduleFileCount, scan.moduleFiles.size());
}

// Counted and read on workers (the other view's lister reading its processes side by side
// too), the processes give the module list one thread reading them in turn gives.
TEST_F(FingerprintPhases, ModuleListOnWorkersIsTheSerialOne) {
  EXPECT_EQ(pooledScan.processIds, scan.processIds);
  EXPECT_EQ(pooledScan.moduleFiles, scan.moduleFiles);
  EXPECT_EQ(pooledScan.moduleReadPaths, scan.moduleReadPaths);
  EXPECT_EQ(pooledScan.processesWithPaths, scan.processesWithPaths);
  EXPECT_GT(scan.moduleFiles.size(), 20u);
}

TEST_F(FingerprintPhases, EveryProcessThatCanBeReadContributes) {
  // In the 64-bit prefix the service processes are 64-bit: the 32-bit calls cannot list their
  // modules, the embedded 64-bit lister does. In the 32-bit one the calls read them all.
  ASSERT_GT(scan.processIds.size(), 2u);
  std::size_t contributing = 0;
  for (const std::uint32_t id : scan.processIds) {
    const std::size_t count = processes.pathCounts[id];
    if (count > 0) {
      ++contributing;
      continue;
    }
    // A process that ended during the scan (the lister itself, say) has nothing to give.
    const UniqueProcess process(OpenProcess(SYNCHRONIZE, FALSE, id));
    const bool ended = !process || WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "process " << id << " runs and gave no module paths";
  }
  std::printf("processes %zu, with module paths %zu, module files %zu\n", scan.processIds.size(),
              contributing, scan.moduleFiles.size());
  EXPECT_EQ(scan.processesWithPaths, contributing);
  EXPECT_FALSE(wideIds.empty()) << "the prefix's service processes run";
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::u16string services =
      LowerPathCase(std::u16string(AsUtf16(system), length) + u"\\services.exe");
  EXPECT_EQ(std::count(scan.moduleFiles.begin(), scan.moduleFiles.end(), services), 1);
}

TEST_F(FingerprintPhases, SixtyFourBitProcessAndItsDllAreListed) {
  if (CurrentTestPrefix() != TestPrefix::k64Bit) GTEST_SKIP() << "no 64-bit processes here";
  const auto position = [](const std::u16string& path) {
    return std::find(scan.moduleFiles.begin(), scan.moduleFiles.end(), path) -
           scan.moduleFiles.begin();
  };
  const auto host = static_cast<std::size_t>(position(ListedPath(kHost64)));
  const auto module = static_cast<std::size_t>(position(ListedPath(kModule64)));
  // The main image, reported in device form by the lister, is in drive form here.
  ASSERT_LT(host, scan.moduleFiles.size());
  ASSERT_LT(module, scan.moduleFiles.size());
  EXPECT_LT(host, module);
  const Section& section = sections[ListedPath(kModule64)];
  for (const char* key : {"sig1", "sig2", "sig8", "size"}) {
    EXPECT_EQ(Value(section, Utf16(key)), Utf16(expected[std::string(kModule64) + "." + key]))
        << key;
  }
}

TEST_F(FingerprintPhases, SixtyFourBitSystemDllIsReadPastRedirection) {
  if (CurrentTestPrefix() != TestPrefix::k64Bit) GTEST_SKIP() << "one system folder here";
  // The 64-bit host's kernel32.dll is the system folder's own, not the 32-bit one that
  // redirection gives this program under the same name.
  const std::u16string path = u"c:\\windows\\system32\\kernel32.dll";
  const auto found = sections.find(path);
  ASSERT_NE(found, sections.end()) << "no section for the system folder's kernel32.dll";
  for (const char* key : {"sig1", "sig2", "sig3", "sig8", "size"}) {
    EXPECT_EQ(Value(found->second, Utf16(key)),
              Utf16(expected[std::string("system32/kernel32.dll.") + key]))
        << key;
  }
  EXPECT_NE(Value(found->second, u"sig8"), Utf16(expected["syswow64/kernel32.dll.sig8"]));
}

TEST_F(FingerprintPhases, SectionsCarryTheFilesDigests) {
  for (const char* name : kModules) {
    if (std::string(name) == "velmora_test_vanishing.dll") continue;
    const auto found = sections.find(ListedPath(name));
    ASSERT_NE(found, sections.end()) << name;
    for (const char* key : {"sig1", "sig2", "sig3", "sig8", "size"}) {
      EXPECT_EQ(Value(found->second, Utf16(key)), Utf16(expected[std::string(name) + "." + key]))
          << name << " " << key;
    }
    EXPECT_FALSE(Value(found->second, u"sig1").empty()) << name << " is a PE image with code";
  }
}

TEST_F(FingerprintPhases, VersionStringsFollowTheTranslations) {
  const struct {
    const char* name;
    std::vector<std::pair<std::u16string, std::u16string>> strings;
  } cases[] = {
      // (0x0407, 1252) and (0x0409, 1200): the English table 040904b0.
      {"velmora_test_version_two.dll",
       {{u"company", u"Velmora Test Company"},
        {u"desc", u"Test module with two languages"},
        {u"product", u"Velmora Test Product"},
        {u"copy", u"No rights reserved"},
        {u"version", u"1.2.3.4 en"}}},
      // Only (0x0407, 1252): the table 040704e4, which has no LegalCopyright.
      {"velmora_test_version_one.dll",
       {{u"company", u"Velmora Einzelfirma"},
        {u"desc", u"Testmodul mit einer Sprache"},
        {u"product", u"Velmora Einzelprodukt"},
        {u"copy", u""},
        {u"version", u"5.6.7.8"}}},
      {"velmora_test_plain.dll",
       {{u"company", u""}, {u"desc", u""}, {u"product", u""}, {u"copy", u""}, {u"version", u""}}},
  };
  for (const auto& c : cases) {
    const Section& section = sections[ListedPath(c.name)];
    for (const auto& [key, value] : c.strings) EXPECT_EQ(Value(section, key), value) << c.name;
  }
}

TEST_F(FingerprintPhases, SectionKeysAndCertificates) {
  const std::vector<std::u16string> fileKeys = {u"sig1",    u"sig2", u"sig3",    u"sig8",
                                                u"path",    u"size", u"company", u"desc",
                                                u"product", u"copy", u"version"};
  std::vector<std::u16string> signedKeys = fileKeys;
  for (const char16_t* key : {u"certpk", u"certstatus", u"certcompany", u"certstart", u"certend",
                              u"certca", u"certserial", u"certsha1"})
    signedKeys.push_back(key);

  for (const char* name :
       {"velmora_test_version_two.dll", "velmora_test_version_one.dll", "velmora_test_plain.dll",
        "velmora_test_signed.dll", "velmora_test_altered.dll"}) {
    const bool isSigned = std::string(name).find("signed") != std::string::npos ||
                          std::string(name).find("altered") != std::string::npos;
    const Section& section = sections[ListedPath(name)];
    std::vector<std::u16string> keys;
    for (const auto& entry : section) keys.push_back(entry.first);
    EXPECT_EQ(keys, isSigned ? signedKeys : fileKeys) << name;
    if (!isSigned) continue;
    for (const char* key :
         {"certpk", "certcompany", "certstart", "certend", "certca", "certserial", "certsha1"}) {
      EXPECT_EQ(Value(section, Utf16(key)), Utf16(expected[std::string(name) + "." + key]))
          << name << " " << key;
    }
  }
  // Wine's verdict on a file whose content no longer matches its signature.
  EXPECT_EQ(Value(sections[ListedPath("velmora_test_altered.dll")], u"certstatus"), u"INVALID");
  // What Wine decides for our test root is its own affair; the word is one of the three.
  const std::u16string status =
      Value(sections[ListedPath("velmora_test_signed.dll")], u"certstatus");
  EXPECT_TRUE(status == u"VALID" || status == u"EXPIRED" || status == u"INVALID") << "status";
}

TEST_F(FingerprintPhases, UnsignedFileHasNoCertificateAndFailsTheTrustCheck) {
  const std::u16string path = ToUtf16(kFolder + L"velmora_test_plain.dll");
  CertificateInfo info;
  EXPECT_FALSE(GetSignerCertificate(path, info));
  EXPECT_EQ(TrustStatusWord(VerifyFileTrust(path)), u"INVALID");
  // Wine keeps no catalogs: the lookup is made and finds none.
  const CatalogLookup lookup = FindCatalogFile(path);
  EXPECT_TRUE(lookup.made);
  EXPECT_EQ(lookup.catalogPath, u"");
  EXPECT_FALSE(FindCatalogFile(ToUtf16(kFolder + L"no such file.dll")).made);
}

// The catalog hash the report phase works out from the bytes it read is the one the platform
// computes from the file, for every module file of the pass (Wine's own DLLs of both widths,
// the signed, altered and unsigned fixtures) and for a file that is no image; after the first
// file of a kind, the platform is no longer asked.
TEST_F(FingerprintPhases, CatalogHashFromTheBytesIsThePlatforms) {
  std::vector<std::u16string> paths;
  for (std::size_t i = 0; i < scan.moduleFiles.size(); ++i) {
    const bool redirected = i < scan.moduleReadPaths.size() && !scan.moduleReadPaths[i].empty();
    paths.push_back(redirected ? scan.moduleReadPaths[i] : scan.moduleFiles[i]);
  }
  const std::wstring notes = kFolder + L"notes.txt";
  {
    const UniqueFile file(CreateFileW(notes.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && WriteFile(file.Get(), "not an image", 12, &written, nullptr));
  }
  paths.push_back(ToUtf16(notes));

  SystemFileReportSource source;
  std::set<CatalogHashKind> kinds;
  std::size_t compared = 0;
  for (const std::u16string& path : paths) {
    FileContent content;
    if (!source.ReadWholeFile(path, content)) continue;  // the vanished DLL
    const Sha1Bytes whole = Sha1Digest(content.bytes.get(), content.size);
    const FileBytes file{content.bytes.get(), content.size, &whole};
    const std::optional<CatalogHash> ours = source.CatalogHashOf(path, file);
    CatalogHash platform;
    ASSERT_TRUE(PlatformCatalogHash(path, platform)) << ToUtf8(path);
    ASSERT_TRUE(ours.has_value()) << ToUtf8(path);
    EXPECT_EQ(std::vector<std::uint8_t>(ours->bytes, ours->bytes + ours->size),
              std::vector<std::uint8_t>(platform.bytes, platform.bytes + platform.size))
        << ToUtf8(path);
    kinds.insert(CatalogHashKindOf(content.bytes.get(), content.size));
    ++compared;
  }
  EXPECT_GT(compared, 20u);
  EXPECT_TRUE(kinds.count(CatalogHashKind::kSignedImage) &&
              kinds.count(CatalogHashKind::kNotImage));
  // Wine hashes every kind of file whole; the rule is what the platform's answers taught.
  for (const CatalogHashKind kind : kinds)
    EXPECT_EQ(source.LearntCatalogHashRules().For(kind), CatalogHashRule::kWholeFile);
}

// The image digest, which a platform that lists images by it uses, is the one osslsigncode
// signs: for the signed copy, and for the unsigned DLL padded as the signer padded it.
TEST_F(FingerprintPhases, ImageDigestIsTheSignersDigest) {
  char fixture[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("VELMORA_FINGERPRINT_FIXTURE", fixture, MAX_PATH);
  ASSERT_TRUE(length != 0 && length < MAX_PATH);
  SystemFileReportSource source;
  const auto digestText = [&](const std::string& name, bool padded) {
    FileContent content;
    if (!source.ReadWholeFile(ToUtf16(Widen(std::string(fixture) + "\\" + name)), content))
      return std::u16string(u"(unreadable)");
    const auto digest = ImageDigest(content.bytes.get(), content.size, padded);
    return digest ? Sha1Text(*digest) : u"(no image)";
  };
  const std::u16string expectedDigest = Utf16(expected["imagedigest"]);
  EXPECT_EQ(digestText("work\\plain-sha1.dll", false), expectedDigest);
  // The plain DLL's length is no multiple of eight: the signer padded it before the table.
  ASSERT_NE(std::stoul(expected["velmora_test_plain.dll.size"]) % 8, 0u);
  EXPECT_EQ(digestText("velmora_test_plain.dll", true), expectedDigest);
  EXPECT_NE(digestText("velmora_test_plain.dll", false), expectedDigest);
}

TEST_F(FingerprintPhases, FileGoneBetweenThePhasesTakesNoSectionNumber) {
  const std::u16string vanished = ListedPath("velmora_test_vanishing.dll");
  EXPECT_NE(scan.unscannableList.find(vanished + u"\r\n"), std::u16string::npos);
  EXPECT_EQ(std::count(scan.sectionPaths.begin(), scan.sectionPaths.end(), vanished), 0);
  EXPECT_EQ(sections.count(vanished), 0u);

  // Sections are numbered 1 to N without a gap, and SectionPaths names them in order.
  ASSERT_EQ(headers.size(), scan.sectionPaths.size());
  EXPECT_EQ(scan.sectionCount, scan.sectionPaths.size());
  for (std::size_t n = 0; n < headers.size(); ++n) {
    EXPECT_EQ(headers[n], u"[" + ToUtf16(std::to_wstring(n + 1)) + u"]");
    EXPECT_EQ(Value(sections[scan.sectionPaths[n]], u"path"), scan.sectionPaths[n]);
  }
  // Every listed file either has a section or an unscannable line.
  std::size_t unscannable = 0;
  for (std::size_t at = 0; (at = scan.unscannableList.find(u"\r\n", at)) != std::u16string::npos;
       at += 2)
    ++unscannable;
  EXPECT_EQ(unscannable + scan.sectionPaths.size(), scan.moduleFiles.size());
  EXPECT_EQ(state.filesScanned, scan.moduleFiles.size());
  EXPECT_EQ(state.scanProgress, 90u);
  EXPECT_EQ(state.currentItemText.Get(), kLookupText);
}

// The request document and the report of a scan whose report phase ran on workers are, byte
// for byte, those of the serial pass over the same files: signed, altered, unsigned, vanished,
// 32-bit and 64-bit system files alike, with the progress ending where the serial pass left it.
TEST_F(FingerprintPhases, WorkersWriteTheSerialPassesRequestAndReport) {
  const auto requestAndReport = [](const ModuleScan& done) {
    RequestGeneral general;
    general.elapsedSeconds = 7;
    general.osMajor = 10;
    general.languageTag = u"en-us";
    general.fileSectionCount = done.sectionCount;
    std::u16string document;
    BuildRequestDocument(general, {}, 0, done.sectionsText, document);
    ScanReport report;
    report.version = u"1.0";
    for (std::size_t i = 0; i < done.sectionPaths.size(); ++i) {
      report.modules.push_back(
          {done.sectionPaths[i], done.sectionDigests[i].md5, done.sectionDigests[i].sha1});
    }
    return std::make_pair(document, BuildScanReportJson(report));
  };
  ModuleScan pooled;
  pooled.moduleFiles = scan.moduleFiles;
  pooled.moduleReadPaths = scan.moduleReadPaths;
  ScanState pooledState;
  pooledState.moduleFileCount = state.moduleFileCount.load();
  SystemFileReportSource reportSource;
  ThreadFileWorkers workers;
  ASSERT_GT(scan.moduleFiles.size(), kMaxFileWorkers);
  EXPECT_EQ(
      BuildFileSections(pooled, pooledState, reportSource, kLookupText, &workers, kMaxFileWorkers),
      scan.sectionCount);
  EXPECT_TRUE(pooled.sectionsText == scan.sectionsText);
  EXPECT_EQ(pooled.unscannableList, scan.unscannableList);
  EXPECT_EQ(pooled.sectionPaths, scan.sectionPaths);
  const auto serial = requestAndReport(scan);
  const auto onWorkers = requestAndReport(pooled);
  EXPECT_TRUE(onWorkers.first == serial.first) << "the request documents differ";
  EXPECT_EQ(onWorkers.second, serial.second);
  // A signed file is among them, so the trust checks ran on the workers too.
  EXPECT_NE(serial.first.find(u"\r\ncertstatus=VALID"), std::u16string::npos);
  EXPECT_EQ(pooledState.filesScanned, state.filesScanned);
  EXPECT_EQ(pooledState.scanProgress, 90u);
  EXPECT_EQ(pooledState.currentItemText.Get(), kLookupText);
}

}  // namespace
}  // namespace velmora
