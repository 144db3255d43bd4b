// The trace checks through a fake machine: field extraction, the diagnostics of malformed
// registry records, the second lookup in the 64-bit view, and the progress they report.
#include "traces/trace_check.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/fake_token_source.h"
#include "tools/trace_container_writer.h"

namespace velmora {
namespace {

// A machine of files, keys and values, each present in the 32-bit view, the 64-bit view or
// both. Registry paths are compared exactly, as the probe receives them.
class FakeMachine final : public TraceProbe {
 public:
  std::set<std::u16string> files;
  std::set<std::tuple<RegistryRoot, std::u16string, bool>> keys;  // root, subkey, 64-bit view
  std::set<std::tuple<RegistryRoot, std::u16string, std::u16string, bool>> values;
  // Every probe call in the order it came, hits and misses alike: each method below logs before it
  // answers. The prefix tells the kind and the view, so comparing this list checks which lookups
  // were made and also that no others were.
  std::vector<std::u16string> asked;

  bool FileOpens(std::u16string_view path) override {
    asked.push_back(u"file " + std::u16string(path));
    return files.count(std::u16string(path)) != 0;
  }
  bool KeyOpens(RegistryRoot root, std::u16string_view subkey, bool view64) override {
    asked.push_back((view64 ? u"key64 " : u"key32 ") + std::u16string(subkey));
    return keys.count({root, std::u16string(subkey), view64}) != 0;
  }
  // Subkey and value are joined with "|" in the log, as in "value32 SOFTWARE\X|Val". Values have a
  // set of their own: a value put there does not make its key open, and a key in the other set
  // does not make a value present.
  bool ValuePresent(RegistryRoot root, std::u16string_view subkey, std::u16string_view value,
                    bool view64) override {
    asked.push_back((view64 ? u"value64 " : u"value32 ") + std::u16string(subkey) + u"|" +
                    std::u16string(value));
    return values.count({root, std::u16string(subkey), std::u16string(value), view64}) != 0;
  }
};

// Copies of what one run left behind, so that a test can look at the results after the database,
// the list and the state inside Check are gone.
struct CheckRun {
  std::vector<std::u16string> diagnostics;
  std::vector<std::pair<std::u16string, std::vector<DetectionLocation>>> detections;
  std::uint32_t tracesScanned = 0;
  std::uint32_t progress = 0;
};

// Takes the whole way from record text to detections: packs the text into a container, loads it
// with fake tokens, runs the checks against the machine and copies the outcome. Each record needs
// its closing "\r\n", since the loader drops a last line without one.
CheckRun Check(const std::string& text, FakeMachine& machine, TraceCheckSettings settings = {}) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const std::vector<std::uint8_t> container = BuildTraceContainer(bytes);
  TraceDatabase db;
  Windows1252TraceTextDecoder decoder;
  testing::FakeTokenSource tokens;
  // The only token value set here: "programfilesdir+\Evil\evil.exe" is looked up as
  // "C:\PF\Evil\evil.exe".
  tokens.keys[TokenKey::kWindowsCurrentVersion] = {{u"ProgramFilesDir", kRegSz, u"C:\\PF"}};
  ScanState state;
  // Progress is a share of this count, so it has to be in place before the checks run.
  state.traceRecordCount =
      LoadTraceDatabase(container.data(), container.size(), db, decoder, tokens);
  DetectionList list;
  CheckRun run;
  // The callback gets a view of the line, so the text is copied into a string of its own.
  CheckTraces(db, machine, settings, state, list,
              [&](std::u16string_view line) { run.diagnostics.emplace_back(line); });
  list.Read([&](const std::vector<Detection>& all, const DetectionCounters&) {
    for (const Detection& d : all) run.detections.emplace_back(d.name, d.locations);
  });
  run.tracesScanned = state.tracesScanned;
  run.progress = state.scanProgress;
  return run;
}

// The expectations fix how a record is read. A blank or backslash after the root name is ignored,
// but the root's case counts. One leading backslash of the subkey is dropped and a second one
// stays. The subkey needs a closing "|"; with nothing after it the key is asked for, otherwise the
// value. A record of another type, or without a delimiter, passes without a message.
TEST(TraceChecks, RegistryFieldsAndDiagnostics) {
  struct Case {
    const char* record;
    std::vector<std::u16string> asked;
    std::vector<std::u16string> diagnostics;
  };
  const Case cases[] = {
      {"7|A|HKEY_LOCAL_MACHINE|\\SOFTWARE\\X|", {u"key32 SOFTWARE\\X"}, {}},
      {"7|A|HKEY_LOCAL_MACHINE |\\SOFTWARE\\X|", {u"key32 SOFTWARE\\X"}, {}},
      {"7|A|HKEY_LOCAL_MACHINE\\|\\SOFTWARE\\X|", {u"key32 SOFTWARE\\X"}, {}},
      {"7|A|HKEY_USERS|SOFTWARE\\X|Val", {u"value32 SOFTWARE\\X|Val"}, {}},
      {"7|A|HKEY_USERS|\\\\SOFTWARE\\X|", {u"key32 \\SOFTWARE\\X"}, {}},
      {"7|A|hkey_local_machine|\\SOFTWARE|",
       {},
       {u"invalid registry key: 7|A|hkey_local_machine", u"Failed to get key, trace number: 0"}},
      {"7|A|HKEY_USERS|\\|", {}, {u"Failed to get trace subkey, trace number: 0"}},
      {"7|A|HKEY_USERS||", {}, {u"Failed to get trace subkey, trace number: 0"}},
      {"7|A|HKEY_USERS|\\SOFTWARE", {}, {u"Failed to get trace subkey, trace number: 0"}},
      {"7|A|HKEY_USERS", {}, {u"Failed to get key, trace number: 0"}},
      {"7|A", {}, {u"Failed to get key, trace number: 0"}},
      {"9|A|HKEY_USERS|\\SOFTWARE|", {}, {}},
      {"no delimiter at all", {}, {}},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    // Each record is loaded alone, which is why the expected messages all say trace number 0.
    const CheckRun run = Check(std::string(c.record) + "\r\n", machine);
    EXPECT_EQ(machine.asked, c.asked) << c.record;
    EXPECT_EQ(run.diagnostics, c.diagnostics) << c.record;
  }
}

// The number in a message is the record's place in the whole database, counted from 0. The file
// trace takes 0, so the two faulty registry records are 1 and 2, not 0 and 1.
TEST(TraceChecks, DiagnosticsNameTheRecordIndex) {
  FakeMachine machine;
  const CheckRun run = Check("6|A|C:\\a\r\n7|B|HKEY_USERS|\\|\r\n7|C|Nowhere|\\x|\r\n", machine);
  EXPECT_EQ(run.diagnostics,
            (std::vector<std::u16string>{u"Failed to get trace subkey, trace number: 1",
                                         u"invalid registry key: 7|C|Nowhere",
                                         u"Failed to get key, trace number: 2"}));
}

TEST(TraceChecks, TheLongestRecordIsCheckedAndALongerOneSkippedQuietly) {
  // The fourth "|" as the last of 259 characters; then the same record one character longer.
  const std::string head = "7|A|HKEY_USERS|\\";
  // The head has 16 characters, so this is 16 + 242 + 1 = 259, and the next one, with 243 letters,
  // is 260.
  const std::string longest = head + std::string(258 - head.size(), 's') + "|";
  const std::string longer = head + std::string(259 - head.size(), 's') + "|";
  ASSERT_EQ(longest.size(), 259u);
  FakeMachine machine;
  const CheckRun run = Check(longest + "\r\n" + longer + "\r\n", machine);
  ASSERT_EQ(machine.asked.size(), 1u);
  // Only the 242 letters are left of the subkey field, as its leading backslash is dropped.
  EXPECT_EQ(machine.asked[0], u"key32 " + std::u16string(258 - head.size(), u's'));
  EXPECT_TRUE(run.diagnostics.empty());
  // The 260-character record is loaded as an empty one. It keeps its place in the database but is
  // neither counted as scanned nor reported.
  EXPECT_EQ(run.tracesScanned, 1u);
}

// Token names compare with case, so the second spelling of the same path is not resolved. The
// absent file still counts as scanned because it was asked for; the records with unknown tokens
// and the one without a path do not.
TEST(TraceChecks, FileTracesAndWhatCounts) {
  FakeMachine machine;
  machine.files = {u"C:\\PF\\Evil\\evil.exe", u"C:\\literal.exe"};
  const CheckRun run = Check(
      "6|Evil|programfilesdir+\\Evil\\evil.exe\r\n"
      "6|Evil|ProgramFilesDir+\\Evil\\evil.exe\r\n"  // unknown token: neither checked nor counted
      "6|Evil|nosuchtoken+\\x.exe\r\n"
      "6|Other|C:\\literal.exe\r\n"
      "6|Other|C:\\absent.exe\r\n"
      "6|NoPath\r\n",
      machine);
  EXPECT_EQ(machine.asked,
            (std::vector<std::u16string>{u"file C:\\PF\\Evil\\evil.exe", u"file C:\\literal.exe",
                                         u"file C:\\absent.exe"}));
  EXPECT_EQ(run.tracesScanned, 3u);
  // The band is completed although only 3 of the 6 records were counted as scanned.
  EXPECT_EQ(run.progress, 30u);
  ASSERT_EQ(run.detections.size(), 2u);
  // The record spells the name "Evil", while the detection holds it in lower case.
  EXPECT_EQ(run.detections[0].first, u"evil");
  EXPECT_EQ(run.detections[0].second[0].kind, LocationKind::kFile);
  // A file has no registry view, so its location carries none.
  EXPECT_EQ(run.detections[0].second[0].view, FoundInView::kNone);
  EXPECT_EQ(run.detections[1].second[0].text, u"C:\\literal.exe");
}

// On 64-bit Windows parts of the registry exist once per view, so a record there needs two
// lookups, the 32-bit one first. The key under SYSTEM and the one of the current user are asked
// for once in every case. The last two cases differ only in the second setting, and only the CLSID
// lookups change with it.
TEST(TraceChecks, TheSixtyFourBitViewIsAskedWhereItDiffers) {
  const std::string records =
      "7|Run|HKEY_LOCAL_MACHINE|\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run|Bad\r\n"
      "7|Svc|HKEY_LOCAL_MACHINE|\\SYSTEM\\CurrentControlSet\\Services\\Bad|\r\n"
      "7|Clsid|HKEY_LOCAL_MACHINE|\\SOFTWARE\\Classes\\CLSID\\{1}|\r\n"
      "7|User|HKEY_CURRENT_USER|\\Software\\Bad|\r\n";
  const std::u16string run = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  struct Case {
    const char* name;
    TraceCheckSettings settings;
    std::vector<std::u16string> asked;
  };
  const Case cases[] = {
      {"32-bit Windows",
       {false, 4},
       {u"value32 " + run + u"|Bad", u"key32 SYSTEM\\CurrentControlSet\\Services\\Bad",
        u"key32 SOFTWARE\\Classes\\CLSID\\{1}", u"key32 Software\\Bad"}},
      {"Windows 7",
       {true, 4},
       {u"value32 " + run + u"|Bad", u"value64 " + run + u"|Bad",
        u"key32 SYSTEM\\CurrentControlSet\\Services\\Bad", u"key32 SOFTWARE\\Classes\\CLSID\\{1}",
        u"key32 Software\\Bad"}},
      {"Vista",
       {true, 3},
       {u"value32 " + run + u"|Bad", u"value64 " + run + u"|Bad",
        u"key32 SYSTEM\\CurrentControlSet\\Services\\Bad", u"key32 SOFTWARE\\Classes\\CLSID\\{1}",
        u"key64 SOFTWARE\\Classes\\CLSID\\{1}", u"key32 Software\\Bad"}},
  };
  for (const Case& c : cases) {
    // Nothing exists on this machine, so the lists also show that a miss in the 32-bit view does
    // not end the search.
    FakeMachine machine;
    Check(records, machine, c.settings);
    EXPECT_EQ(machine.asked, c.asked) << c.name;
  }
}

// Three records give four locations under one detection: the key is found in both views, the value
// only in the 32-bit view and the last key only in the 64-bit view. The first two locations have
// the same text and are still kept apart, because the view differs.
TEST(TraceChecks, ALocationInBothViewsIsRecordedTwiceWithItsView) {
  FakeMachine machine;
  const std::u16string subkey = u"SOFTWARE\\Bad";
  machine.keys = {{RegistryRoot::kLocalMachine, subkey, false},
                  {RegistryRoot::kLocalMachine, subkey, true},
                  {RegistryRoot::kLocalMachine, u"SOFTWARE\\Only64", true}};
  machine.values = {{RegistryRoot::kLocalMachine, subkey, u"v", false}};
  const CheckRun run = Check(
      "7|Bad|HKEY_LOCAL_MACHINE|\\SOFTWARE\\Bad|\r\n"
      "7|Bad|HKEY_LOCAL_MACHINE|\\SOFTWARE\\Bad|v\r\n"
      "7|Bad|HKEY_LOCAL_MACHINE|\\SOFTWARE\\Only64|\r\n",
      machine, {true, 4});
  ASSERT_EQ(run.detections.size(), 1u);
  const auto& locations = run.detections[0].second;
  ASSERT_EQ(locations.size(), 4u);
  EXPECT_EQ(locations[0].text, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad");
  EXPECT_EQ(locations[1].text, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad");
  // A value's location is its key's path with the value name after another backslash; the kind
  // tells it from a key of the same text.
  EXPECT_EQ(locations[2].text, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad\\v");
  EXPECT_EQ(locations[2].kind, LocationKind::kRegistryValue);
  EXPECT_EQ(locations[3].text, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Only64");
  EXPECT_EQ(locations[3].kind, LocationKind::kRegistryKey);
  // The report says which view held each copy.
  EXPECT_EQ(locations[0].view, FoundInView::k32);
  EXPECT_EQ(locations[1].view, FoundInView::k64);
  EXPECT_EQ(locations[2].view, FoundInView::k32);
  EXPECT_EQ(locations[3].view, FoundInView::k64);
}

// Each call counts one more record and sets 30 * done / count in whole numbers: the third of 7
// gives 90 / 7 = 12, the fourth 120 / 7 = 17.
TEST(TraceProgress, TruncatedBandCappedAtThirty) {
  ScanState state;
  state.traceRecordCount = 7;
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 7; ++i) {
    ReportTraceProgress(state, u"x");
    seen.push_back(state.scanProgress);
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{4, 8, 12, 17, 21, 25, 30}));
  // A call too many leaves the progress at 30 but still shows its text.
  ReportTraceProgress(state, u"beyond the count");
  EXPECT_EQ(state.scanProgress, 30u);
  EXPECT_EQ(state.currentItemText.Get(), u"beyond the count");

  ScanState empty;  // no records: the band ends at 30 straight away
  // The count of 0 must not be divided by. The 300-character text also shows that the item text is
  // cut to 259.
  ReportTraceProgress(empty, std::u16string(300, u'p'));
  EXPECT_EQ(empty.scanProgress, 30u);
  EXPECT_EQ(empty.currentItemText.Get().size(), 259u);
}

// Files take the band from 30 to 90: with 3 files each adds 60 / 3 = 20, giving 50, 70 and 90.
TEST(FileProgress, BandEndsAtExactlyNinety) {
  ScanState state;
  state.moduleFileCount = 3;
  ReportFileProgress(state, u"a", u"Online lookup. Please wait...");
  EXPECT_EQ(state.scanProgress, 50u);
  ReportFileProgress(state, u"b", u"Online lookup. Please wait...");
  EXPECT_EQ(state.scanProgress, 70u);
  EXPECT_EQ(state.currentItemText.Get(), u"b");
  // The report that completes the count shows the lookup text in place of its own file name, so
  // "c" never appears.
  ReportFileProgress(state, u"c", u"Online lookup. Please wait...");
  EXPECT_EQ(state.scanProgress, 90u);
  EXPECT_EQ(state.currentItemText.Get(), u"Online lookup. Please wait...");

  // A single file is first and last at once: it goes straight to 90 and its name is not shown.
  ScanState one;
  one.moduleFileCount = 1;
  ReportFileProgress(one, u"only", u"lookup");
  EXPECT_EQ(one.scanProgress, 90u);
  EXPECT_EQ(one.currentItemText.Get(), u"lookup");
}

}  // namespace
}  // namespace velmora
