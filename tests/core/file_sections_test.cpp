/*
 * Drives the section writer first on single hand-made reports, then on lists of files served from
 * memory. A pass reads the listed files, digests their bytes, takes version strings and
 * certificates, and appends numbered sections to the scan, while unreadable paths go to a separate
 * list. The fakes record calls or the order of reads, so the tests can check which path was asked
 * for what and how often. The last test compares whole results: a serial pass sets the reference,
 * and passes with workers that finish in reverse order or start in smaller numbers must equal it.
 */
#include "fingerprint/file_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/hash/sha1.h"
#include "core/std_thread_workers.h"
#include "core/version_fixture.h"
#include "core/version_language_cases.h"
#include "fingerprint/file_digests.h"
#include "fingerprint/file_report.h"

namespace velmora {
namespace {

constexpr std::u16string_view kLookupText = u"Online lookup. Please wait...";

// No certificate is set, which is what keeps the cert keys out of the section. The copy text is
// left empty so that a key with no value is seen to be written all the same.
FileReport UnsignedReport() {
  FileReport report;
  report.sectionNumber = 2;
  report.digests = {u"0123456789abcdef0123456789abcdef", u"fedcba9876543210fedcba9876543210",
                    u"00112233445566778899aabbccddeeff",
                    u"0123456789ABCDEF0123456789ABCDEF01234567"};
  report.path = u"c:\\program files\\example\\tool.dll";
  report.size = 123904;
  report.version = {u"Example Corporation", u"Example Library", u"Example Product", u"",
                    u"1.2.3.4"};
  return report;
}

// Each line starts with its line break instead of ending in one, so a section can be appended to
// any text, and the last line is left open.
TEST(AppendFileSection, UnsignedFileHasElevenKeys) {
  std::u16string text = u"before";
  AppendFileSection(text, UnsignedReport());
  EXPECT_EQ(text,
            u"before"
            u"\r\n[2]"
            u"\r\nsig1=0123456789abcdef0123456789abcdef"
            u"\r\nsig2=fedcba9876543210fedcba9876543210"
            u"\r\nsig3=00112233445566778899aabbccddeeff"
            u"\r\nsig8=0123456789ABCDEF0123456789ABCDEF01234567"
            u"\r\npath=c:\\program files\\example\\tool.dll"
            u"\r\nsize=123904"
            u"\r\ncompany=Example Corporation"
            u"\r\ndesc=Example Library"
            u"\r\nproduct=Example Product"
            u"\r\ncopy="
            u"\r\nversion=1.2.3.4");
}

TEST(AppendFileSection, SignedFileAddsTheEightCertificateKeys) {
  FileReport report = UnsignedReport();
  report.sectionNumber = 17;
  report.digests.sig1.clear();
  report.digests.sig3.clear();
  // Values pass unescaped, line breaks included.
  report.version.desc = u"two\r\nlines";
  CertificateInfo certificate;
  certificate.keyText = u"3082010A";
  certificate.subjectName = u"Example Corporation";
  certificate.issuerName = u"Example Code Signing CA";
  certificate.validFrom = 1262304000;
  // Squeezed through a signed 32-bit number, as size is, this would come out as -192522496.
  certificate.validTo = 4102444800;  // past the 32-bit range
  certificate.serial = u"0A0201";
  certificate.keyDigest = u"A9993E364706816ABA3E25717850C26C9CD0D89D";
  report.certificate = certificate;
  // The status of an expired certificate, written as EXPIRED; a status of 0 gives VALID in the
  // test of a whole pass below.
  report.trustStatus = 0x800B0101;
  std::u16string text;
  AppendFileSection(text, report);
  EXPECT_EQ(text,
            u"\r\n[17]"
            u"\r\nsig1="
            u"\r\nsig2=fedcba9876543210fedcba9876543210"
            u"\r\nsig3="
            u"\r\nsig8=0123456789ABCDEF0123456789ABCDEF01234567"
            u"\r\npath=c:\\program files\\example\\tool.dll"
            u"\r\nsize=123904"
            u"\r\ncompany=Example Corporation"
            u"\r\ndesc=two\r\nlines"
            u"\r\nproduct=Example Product"
            u"\r\ncopy="
            u"\r\nversion=1.2.3.4"
            u"\r\ncertpk=3082010A"
            u"\r\ncertstatus=EXPIRED"
            u"\r\ncertcompany=Example Corporation"
            u"\r\ncertstart=1262304000"
            u"\r\ncertend=4102444800"
            u"\r\ncertca=Example Code Signing CA"
            u"\r\ncertserial=0A0201"
            u"\r\ncertsha1=A9993E364706816ABA3E25717850C26C9CD0D89D");
}

// The value of one key in a section text; asserts that it is there exactly once.
std::u16string KeyValue(const std::u16string& text, std::u16string_view key) {
  // The line break and equals sign pin the whole key name: looking for company does not stop at
  // certcompany.
  const std::u16string marker = u"\r\n" + std::u16string(key) + u"=";
  const std::size_t start = text.find(marker);
  // gtest's ASSERT macros cannot be used in a function that returns a value, so a missing key is
  // reported here and the function leaves by the explicit return.
  EXPECT_NE(start, std::u16string::npos) << "no key";
  if (start == std::u16string::npos) return {};
  EXPECT_EQ(text.find(marker, start + 1), std::u16string::npos) << "key twice";
  const std::size_t value = start + marker.size();
  // For the last key no line break follows: find gives npos, and npos - value is still large
  // enough to take the rest of the text. A value that itself holds a line break is cut at it.
  return text.substr(value, text.find(u"\r\n", value) - value);
}

TEST(AppendFileSection, SizeIsTheLowThirtyTwoBitsSigned) {
  // The low 32 bits are read as two's complement: 0x80000000 becomes -2147483648, 0xffffffff
  // becomes -1, and 0x100000005 loses its top bit and becomes 5.
  const struct {
    std::uint64_t size;
    const char16_t* written;
  } cases[] = {
      {0, u"0"},           {0x7fffffff, u"2147483647"}, {0x80000000, u"-2147483648"},
      {0xffffffff, u"-1"}, {0x100000005, u"5"},
  };
  for (const auto& c : cases) {
    FileReport report = UnsignedReport();
    report.size = c.size;
    std::u16string text;
    AppendFileSection(text, report);
    EXPECT_EQ(KeyValue(text, u"size"), c.written) << c.size;
  }
}

// Answers from maps and logs the calls without a lock, so it serves passes that run on one thread.
// Version strings and signer names carry the path, which lets a test tell where a section's text
// came from and which file it belongs to.
class FakeFiles final : public FileReportSource {
 public:
  std::map<std::u16string, std::vector<std::uint8_t>> files;
  std::set<std::u16string> signedFiles;
  std::vector<std::u16string> calls;
  // Optional and not owned; when set, each read samples filesScanned, which shows that the counter
  // moves before the file is opened.
  ScanState* state = nullptr;
  std::vector<std::uint32_t> progressAtRead;

  bool ReadWholeFile(const std::u16string& path, FileContent& content) override {
    calls.push_back(u"read " + path);
    if (state != nullptr) progressAtRead.push_back(state->filesScanned);
    const auto found = files.find(path);
    if (found == files.end()) return false;
    const std::vector<std::uint8_t>& bytes = found->second;
    // The buffer is kept from file to file and replaced only when too small. The test for a
    // missing buffer matters when an empty file is read first: it still gets one byte of storage,
    // so its content pointer is not null.
    if (bytes.size() > content.capacity || !content.bytes) {
      content.bytes.reset(new std::uint8_t[bytes.size() + 1]);
      content.capacity = bytes.size() + 1;
    }
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(content.bytes.get(), bytes.data(), bytes.size());
    content.size = bytes.size();
    return true;
  }
  VersionStrings ReadFileVersion(const std::u16string& path) override {
    calls.push_back(u"version " + path);
    return {u"Platform strings of " + path, u"", u"", u"", u""};
  }
  bool GetSignerCertificate(const std::u16string& path, const FileBytes& file,
                            CertificateInfo& info) override {
    calls.push_back(u"certificate " + path);
    CheckBytes(path, file);
    if (!signedFiles.contains(path)) return false;
    info.subjectName = u"Signer of " + path;
    return true;
  }
  std::uint32_t VerifyFileTrust(const std::u16string& path, const FileBytes& file) override {
    calls.push_back(u"trust " + path);
    CheckBytes(path, file);
    return 0;
  }
  VersionLanguages ResourceLanguages() override {
    ++languageCalls;
    return languages;
  }
  VersionLanguages languages;
  int languageCalls = 0;
  // The calls about a file that were not handed that file's bytes and their SHA-1.
  std::vector<std::u16string> wrongBytes;

 private:
  void CheckBytes(const std::u16string& path, const FileBytes& file) {
    const std::vector<std::uint8_t>& bytes = files.at(path);
    // The size is compared first, since std::equal reads as many bytes from file.content as the
    // stored file holds. Null pointers are ruled out before they are followed.
    const bool same = file.content != nullptr && file.size == bytes.size() &&
                      std::equal(bytes.begin(), bytes.end(), file.content) &&
                      file.wholeFileSha1 != nullptr &&
                      *file.wholeFileSha1 == Sha1Digest(bytes.data(), bytes.size());
    if (!same) wrongBytes.push_back(path);
  }
};

std::u16string PathNumber(int i) {
  // Works for 0 to 9; 10 would give ':' in place of a digit.
  return u"c:\\files\\f" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".dll";
}

// The section of each path in the text, split at the headers.
std::map<std::u16string, std::u16string> SectionsByPath(const std::u16string& text,
                                                        std::vector<std::u16string>& headers) {
  std::map<std::u16string, std::u16string> sections;
  std::size_t start = 0;
  while ((start = text.find(u"\r\n[", start)) != std::u16string::npos) {
    // Searching from start + 3 steps over the current header. After the last section next is npos;
    // substr then takes the rest, and the loop's find from npos fails and ends it.
    const std::size_t next = text.find(u"\r\n[", start + 3);
    const std::u16string section = text.substr(start, next - start);
    // Drops the leading line break and keeps the first line, such as [1]. Headers are listed as
    // found, so a repeated path would still show here though the map keeps one section per path.
    headers.push_back(section.substr(2, section.find(u"\r\n", 2) - 2));
    sections[KeyValue(section, u"path")] = section;
    start = next;
  }
  return sections;
}

TEST(BuildFileSections, UnreadableFilesTakeNoSectionNumber) {
  FakeFiles source;
  ModuleScan scan;
  for (int i = 0; i < 10; ++i) {
    scan.moduleFiles.push_back(PathNumber(i));
    if (i == 2) continue;  // the third file does not open
    // Version strings come from the bytes that were read.
    source.files[PathNumber(i)] = version_fixture::ImageWith(
        {{0, version_fixture::VersionInfo(
                 {{0x0409, 1200}},
                 {{u"040904b0", {{u"CompanyName", u"Company of " + PathNumber(i)}}}})}});
  }
  // An empty file is read and digested too; not being a PE image, its version strings are
  // the platform's.
  source.files[PathNumber(9)].clear();
  source.signedFiles.insert(PathNumber(4));

  ScanState state;
  state.moduleFileCount = 10;
  source.state = &state;
  // Ten files are listed and one does not open, leaving nine numbers without a gap.
  ASSERT_EQ(BuildFileSections(scan, state, source, kLookupText), 9u);
  EXPECT_EQ(scan.sectionCount, 9u);
  EXPECT_EQ(scan.unscannableList, PathNumber(2) + u"\r\n");

  std::vector<std::u16string> expectedPaths;
  for (int i = 0; i < 10; ++i) {
    if (i != 2) expectedPaths.push_back(PathNumber(i));
  }
  EXPECT_EQ(scan.sectionPaths, expectedPaths);
  EXPECT_EQ(scan.sectionDigests.size(), expectedPaths.size());

  std::vector<std::u16string> headers;
  const auto sections = SectionsByPath(scan.sectionsText, headers);
  EXPECT_EQ(headers, (std::vector<std::u16string>{u"[1]", u"[2]", u"[3]", u"[4]", u"[5]", u"[6]",
                                                  u"[7]", u"[8]", u"[9]"}));
  // Section n is the file SectionPaths names n-th, with the digests of that file's bytes.
  for (std::size_t n = 0; n < scan.sectionPaths.size(); ++n) {
    const std::u16string& path = scan.sectionPaths[n];
    const std::u16string& section = sections.at(path);
    EXPECT_TRUE(section.starts_with(u"\r\n[" + std::u16string(1, char16_t(u'1' + n)) + u"]"));
    const std::vector<std::uint8_t>& bytes = source.files[path];
    const FileDigests digests = ComputeFileDigests(bytes.data(), bytes.size());
    EXPECT_EQ(KeyValue(section, u"sig1"), digests.sig1);
    EXPECT_EQ(KeyValue(section, u"sig2"), digests.sig2);
    EXPECT_EQ(KeyValue(section, u"sig8"), digests.sig8);
    // The report's digests are those of the same section's file.
    ASSERT_LT(n, scan.sectionDigests.size());
    EXPECT_EQ(scan.sectionDigests[n].md5, digests.sig2);
    EXPECT_EQ(scan.sectionDigests[n].sha1, digests.sig8);
    const std::string size = std::to_string(bytes.size());
    EXPECT_EQ(KeyValue(section, u"size"), std::u16string(size.begin(), size.end()));
    // Only the empty file lacks version resources of its own, so its company must be the
    // platform's.
    EXPECT_EQ(KeyValue(section, u"company"),
              (bytes.empty() ? u"Platform strings of " : u"Company of ") + path);
    EXPECT_EQ(section.find(u"\r\ncert") != std::u16string::npos, path == PathNumber(4)) << n;
  }
  EXPECT_EQ(KeyValue(sections.at(PathNumber(4)), u"certcompany"), u"Signer of " + PathNumber(4));
  EXPECT_EQ(KeyValue(sections.at(PathNumber(4)), u"certstatus"), u"VALID");

  // The unreadable file is asked nothing after its read fails; the platform's version strings
  // only for the file that is not a PE image; trust only for the signed one.
  const std::vector<std::u16string> third(source.calls.begin() + 4, source.calls.begin() + 6);
  // Files 0 and 1 make two calls each, read and certificate, so index 4 is the read of file 2. The
  // read of file 3 right after it shows that nothing else was asked in between.
  EXPECT_EQ(third,
            (std::vector<std::u16string>{u"read " + PathNumber(2), u"read " + PathNumber(3)}));
  EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), u"trust " + PathNumber(4)), 1);
  EXPECT_EQ(std::count_if(source.calls.begin(), source.calls.end(),
                          [](const std::u16string& call) { return call.starts_with(u"version "); }),
            1);
  EXPECT_EQ(std::count_if(source.calls.begin(), source.calls.end(),
                          [](const std::u16string& call) { return call.starts_with(u"trust "); }),
            1);

  // Progress is reported before each file is opened, unreadable ones included, and ends at 90
  // with the lookup text.
  EXPECT_EQ(source.progressAtRead, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(state.scanProgress, 90u);
  EXPECT_EQ(state.currentItemText.Get(), kLookupText);
}

// The source's languages choose among a file's resources: a German user gets the German ones.
TEST(BuildFileSections, VersionStringsInTheSourcesLanguages) {
  FakeFiles source;
  source.languages = version_fixture::AllIn(0x0407);
  ModuleScan scan;
  scan.moduleFiles = {PathNumber(1), PathNumber(2)};
  for (const std::u16string& path : scan.moduleFiles)
    source.files[path] = version_fixture::ImageInLanguages({0x0407, 0x0409});
  ScanState state;
  state.moduleFileCount = 2;
  ASSERT_EQ(BuildFileSections(scan, state, source, kLookupText), 2u);
  std::vector<std::u16string> headers;
  for (const auto& [path, section] : SectionsByPath(scan.sectionsText, headers)) {
    // Both files carry resources in 0x0407 and 0x0409; the second language must not leak in.
    EXPECT_EQ(KeyValue(section, u"company"), u"Company 0407");
    EXPECT_EQ(KeyValue(section, u"version"), u"1.0 0407");
  }
  EXPECT_EQ(headers.size(), 2u);
  // One call for two files: the languages are fetched once per pass, not per file.
  EXPECT_EQ(source.languageCalls, 1);
}

TEST(BuildFileSections, NothingReadableGivesNoSections) {
  FakeFiles source;
  ModuleScan scan;
  scan.moduleFiles = {u"<unknown>", u"\\device\\mup\\server\\x.dll"};
  ScanState state;
  state.moduleFileCount = 2;
  EXPECT_EQ(BuildFileSections(scan, state, source, kLookupText), 0u);
  EXPECT_EQ(scan.sectionsText, u"");
  EXPECT_TRUE(scan.sectionPaths.empty());
  EXPECT_EQ(scan.unscannableList, u"<unknown>\r\n\\device\\mup\\server\\x.dll\r\n");
}

TEST(BuildFileSections, ReadPathGivesTheBytesAndTheListedPathNamesThem) {
  // A 64-bit system file: listed by its own name, read past file system redirection.
  FakeFiles source;
  ModuleScan scan;
  scan.moduleFiles = {u"c:\\windows\\system32\\k.dll", u"c:\\apps\\a.dll"};
  // Runs parallel to moduleFiles; an empty entry means that the listed path itself is read.
  scan.moduleReadPaths = {u"c:\\windows\\sysnative\\k.dll", u""};
  // The two variants differ in length, 2 and 3 bytes, so a size of 3 shows that the read path's
  // bytes were used.
  source.files[u"c:\\windows\\system32\\k.dll"] = {'3', '2'};
  source.files[u"c:\\windows\\sysnative\\k.dll"] = {'6', '4', '!'};
  source.files[u"c:\\apps\\a.dll"] = {'a'};
  // Signed under the read path alone, so a certificate lookup by the listed path would find
  // nothing and no trust call would follow.
  source.signedFiles.insert(u"c:\\windows\\sysnative\\k.dll");
  ScanState state;
  state.moduleFileCount = 2;
  ASSERT_EQ(BuildFileSections(scan, state, source, kLookupText), 2u);
  std::vector<std::u16string> headers;
  const auto sections = SectionsByPath(scan.sectionsText, headers);
  ASSERT_EQ(sections.count(u"c:\\windows\\system32\\k.dll"), 1u);
  EXPECT_EQ(KeyValue(sections.at(u"c:\\windows\\system32\\k.dll"), u"size"), u"3");
  EXPECT_EQ(scan.sectionPaths,
            (std::vector<std::u16string>{u"c:\\windows\\system32\\k.dll", u"c:\\apps\\a.dll"}));
  // Every look at the file goes to the file that was read.
  for (const std::u16string& call : source.calls) {
    EXPECT_EQ(call.find(u"system32"), std::u16string::npos)
        << std::string(call.begin(), call.end());
  }
  EXPECT_NE(
      std::find(source.calls.begin(), source.calls.end(), u"trust c:\\windows\\sysnative\\k.dll"),
      source.calls.end());
  EXPECT_TRUE(source.wrongBytes.empty());
}

// Files for the workers: every call may come from any thread. With `staggered`, the read of
// file i returns only after that of file i + 1 has, so the files finish last to first.
class ThreadedFiles final : public FileReportSource {
 public:
  std::map<std::u16string, std::vector<std::uint8_t>> files;
  std::vector<std::u16string> order;  // the listed paths, for the staggering
  std::set<std::u16string> signedFiles;
  // Needs as many reads in flight as there are files: with fewer threads, the ones waiting would
  // hold up the very read they wait for.
  bool staggered = false;
  std::vector<std::u16string> readsReturned;

  bool ReadWholeFile(const std::u16string& path, FileContent& content) override {
    if (staggered) {
      // With staggering on, path must be in order; otherwise at + 1 would step past the end.
      const auto at = std::find(order.begin(), order.end(), path);
      std::unique_lock<std::mutex> lock(mutex_);
      // The last file has nothing to wait for and starts the chain: with 8 files, 7 returns first,
      // then 6, down to 0.
      if (at + 1 != order.end()) {
        const std::u16string& later = *(at + 1);
        // The predicate looks at the recorded reads, so a notification sent before this thread
        // began to wait is not missed.
        returned_.wait(lock, [&] {
          return std::find(readsReturned.begin(), readsReturned.end(), later) !=
                 readsReturned.end();
        });
      }
    }
    bool found = false;
    // Looked up without the lock, which holds as long as no one changes files during a pass.
    if (const auto file = files.find(path); file != files.end()) {
      const std::vector<std::uint8_t>& bytes = file->second;
      if (bytes.size() + 1 > content.capacity || !content.bytes) {
        content.bytes.reset(new std::uint8_t[bytes.size() + 1]);
        content.capacity = bytes.size() + 1;
      }
      if (!bytes.empty()) std::memcpy(content.bytes.get(), bytes.data(), bytes.size());
      content.size = bytes.size();
      found = true;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      readsReturned.push_back(path);
    }
    // Waiters look for different paths, so all are woken; waking one could pick a thread whose
    // file is not yet due.
    returned_.notify_all();
    return found;
  }
  VersionStrings ReadFileVersion(const std::u16string& path) override {
    return {u"Platform strings of " + path, u"", u"", u"", u""};
  }
  bool GetSignerCertificate(const std::u16string& path, const FileBytes&,
                            CertificateInfo& info) override {
    if (!signedFiles.contains(path)) return false;
    info.subjectName = u"Signer of " + path;
    info.serial = u"0A0201";
    return true;
  }
  std::uint32_t VerifyFileTrust(const std::u16string& path, const FileBytes&) override {
    // Gives the two signed files of the worker test different statuses, so mixed-up results would
    // show in certstatus.
    return path.ends_with(u"3.dll") ? 0x800B0101u : 0u;
  }

 private:
  // Guards readsReturned, the one data member that changes during a pass.
  std::mutex mutex_;
  std::condition_variable returned_;
};

// What a pass leaves for the request, the report and the interface.
struct PassResult {
  std::u16string sectionsText;
  std::u16string unscannableList;
  std::vector<std::u16string> sectionPaths;
  std::vector<std::u16string> digests;
  std::uint32_t sections = 0;
  std::uint32_t filesScanned = 0;
  std::uint32_t progress = 0;
  std::u16string currentItem;
  bool operator==(const PassResult&) const = default;
};

PassResult RunPass(ThreadedFiles& source, const std::vector<std::u16string>& paths,
                   FileWorkers* workers, std::size_t workerCount) {
  ModuleScan scan;
  scan.moduleFiles = paths;
  ScanState state;
  state.moduleFileCount = static_cast<std::uint32_t>(paths.size());
  PassResult result;
  result.sections = BuildFileSections(scan, state, source, kLookupText, workers, workerCount);
  result.sectionsText = scan.sectionsText;
  result.unscannableList = scan.unscannableList;
  result.sectionPaths = scan.sectionPaths;
  for (const ModuleDigests& digests : scan.sectionDigests)
    result.digests.push_back(digests.md5 + u" " + digests.sha1);
  result.filesScanned = state.filesScanned;
  result.progress = state.scanProgress;
  result.currentItem = state.currentItemText.Get();
  return result;
}

// Workers that finish the files last to first still give, byte for byte, what the serial pass
// gives: the same sections in the same order with the same numbers, the same unscannable
// list, the same progress at the end. Whatever number of workers starts.
TEST(BuildFileSections, WorkersFinishingOutOfOrderWriteWhatTheSerialPassWrites) {
  ThreadedFiles source;
  constexpr int kFiles = 8;
  for (int i = 0; i < kFiles; ++i) {
    source.order.push_back(PathNumber(i));
    if (i == 2 || i == 5) continue;  // these do not open
    source.files[PathNumber(i)] = version_fixture::ImageWith(
        {{0, version_fixture::VersionInfo(
                 {{0x0409, 1200}},
                 {{u"040904b0", {{u"CompanyName", u"Company of " + PathNumber(i)}}}})}});
    source.files[PathNumber(i)].push_back(static_cast<std::uint8_t>(i));
  }
  source.files[PathNumber(6)] = {'t', 'e', 'x', 't'};  // not a PE image
  source.signedFiles = {PathNumber(1), PathNumber(3)};

  // Must run before staggering is turned on: on a single thread the read of file 0 would wait
  // forever for that of file 1.
  const PassResult serial = RunPass(source, source.order, nullptr, 0);
  EXPECT_EQ(serial.sections, 6u);
  EXPECT_EQ(serial.progress, 90u);
  EXPECT_EQ(serial.currentItem, kLookupText);

  // As many workers as files, so every file is being read at once and the staggering holds.
  source.staggered = true;
  // The serial pass filled this list too; left in place, each wait would be satisfied at once and
  // the order lost.
  source.readsReturned.clear();
  StdThreadWorkers workers;
  EXPECT_EQ(RunPass(source, source.order, &workers, kFiles), serial);
  std::vector<std::u16string> lastToFirst(source.order.rbegin(), source.order.rend());
  // Unreadable files are in the list as well, since a read is recorded whether or not it found the
  // file.
  EXPECT_EQ(source.readsReturned, lastToFirst);

  // Fewer threads than files follow, which under staggering would block for good.
  source.staggered = false;
  for (const std::size_t started : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    StdThreadWorkers few;
    few.startLimit = started;  // the platform started fewer threads than asked, or none
    EXPECT_EQ(RunPass(source, source.order, &few, 4), serial) << started;
  }
}

}  // namespace
}  // namespace velmora
