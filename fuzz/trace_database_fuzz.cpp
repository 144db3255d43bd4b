// The trace container check, the loader and the trace checks on hostile input. The bytes go in
// three ways: as a container; as a container whose digest matches (so the block table is
// trusted as far as it goes); and as a record text packed properly, whose records must be
// exactly those a plain line-by-line split gives (the splitter's word and vector paths
// against the obvious loop). The checks then run over the records with a probe that answers
// yes and no in turn, and every question they ask is checked against the record rules.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/fake_token_source.h"
#include "fuzz/fuzz_check.h"
#include "tools/trace_container_writer.h"
#include "traces/trace_check.h"
#include "traces/trace_container.h"
#include "traces/trace_database.h"

namespace {

using namespace velmora;

// Answers by a running count, so that both the hit and the miss paths run; checks that the
// 64-bit view is only asked where the registry view rules want it, and always right after
// the same question in the default view.
class CheckingProbe final : public TraceProbe {
 public:
  explicit CheckingProbe(const TraceCheckSettings& settings) : settings_(settings) {}

  bool FileOpens(std::u16string_view path) override {
    VELMORA_FUZZ_CHECK(path.size() <= kMaxTextLength);
    VELMORA_FUZZ_CHECK(path.data()[path.size()] == u'\0');
    return Answer();
  }
  bool KeyOpens(RegistryRoot root, std::u16string_view subkey, bool view64) override {
    CheckRegistryQuestion(root, subkey, {}, view64);
    return Answer();
  }
  bool ValuePresent(RegistryRoot root, std::u16string_view subkey, std::u16string_view valueName,
                    bool view64) override {
    VELMORA_FUZZ_CHECK(!valueName.empty());
    CheckRegistryQuestion(root, subkey, valueName, view64);
    return Answer();
  }

  std::uint32_t yes = 0;
  std::uint32_t registryQuestions = 0;

 private:
  bool Answer() {
    const bool answer = (++calls_ / 2) % 2 == 0;
    yes += answer;
    return answer;
  }
  void CheckRegistryQuestion(RegistryRoot root, std::u16string_view subkey,
                             std::u16string_view valueName, bool view64) {
    ++registryQuestions;
    VELMORA_FUZZ_CHECK(!subkey.empty());
    if (view64) {
      VELMORA_FUZZ_CHECK(settings_.isWow64 && NeedsWow64View(root, subkey, settings_.osClass));
      VELMORA_FUZZ_CHECK(last_.root == root && last_.subkey == subkey &&
                         last_.valueName == valueName && !last_.view64);
    }
    last_ = {root, std::u16string(subkey), std::u16string(valueName), view64};
  }

  struct Question {
    RegistryRoot root = RegistryRoot::kClassesRoot;
    std::u16string subkey, valueName;
    bool view64 = false;
  };
  TraceCheckSettings settings_;
  Question last_;
  std::uint32_t calls_ = 0;
};

// The records of a record text by the plain rule: lines end at CR or LF, empty lines are
// none, a record ends at its first NUL; the count is the number of CR LF pairs, lines beyond
// it are dropped and missing ones are empty records at the end of the text.
std::vector<TraceRecordSpan> NaiveSplit(const std::vector<std::uint8_t>& text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  std::vector<TraceRecordSpan> closed;
  std::uint32_t pairs = 0;
  std::uint32_t start = 0;
  auto span = [&](std::uint32_t end) {
    std::uint32_t length = 0;
    while (start + length < end && text[start + length] != 0) ++length;
    return TraceRecordSpan{start, length};
  };
  for (std::uint32_t i = 0; i < size; ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') ++pairs;
    if (i > start) closed.push_back(span(i));
    start = i + 1;
  }
  if (closed.size() >= pairs) {
    closed.resize(pairs);
    return closed;
  }
  if (size > start) closed.push_back(span(size));
  while (closed.size() < pairs) closed.push_back({size, 0});
  return closed;
}

void LoadAndCheck(const std::vector<std::uint8_t>& bytes, const TraceCheckSettings& settings,
                  const std::vector<std::uint8_t>* recordText) {
  TraceDatabase db;
  Windows1252TraceTextDecoder decoder;
  testing::FakeTokenSource tokens;
  tokens.keys[TokenKey::kWindowsCurrentVersion] = {{u"ProgramFilesDir", kRegSz, u"C:\\PF"},
                                                   {u"CommonFilesDir", kRegSz, u"C:\\PF\\C"}};
  tokens.keys[TokenKey::kShellFolders] = {{u"AppData", kRegSz, u"C:\\Users\\me\\AppData"}};
  const std::uint32_t count = LoadTraceDatabase(bytes.data(), bytes.size(), db, decoder, tokens);
  VELMORA_FUZZ_CHECK(count == db.RecordCount());

  if (recordText != nullptr) {
    const std::vector<TraceRecordSpan> expected = NaiveSplit(*recordText);
    VELMORA_FUZZ_CHECK(count == expected.size());
    for (std::uint32_t i = 0; i < count; ++i) {
      VELMORA_FUZZ_CHECK(db.records[i].begin == expected[i].begin);
      VELMORA_FUZZ_CHECK(db.records[i].length == expected[i].length);
    }
  }

  TraceRecordBuffer buffer;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::u16string_view record = db.Record(i, buffer);
    VELMORA_FUZZ_CHECK(record.size() <= kMaxTextLength && buffer[record.size()] == u'\0');
    // Windows-1252 gives one unit a byte: a record either converts whole or is too long.
    const TraceRecordSpan span = db.records[i];
    VELMORA_FUZZ_CHECK(record.size() == (span.length <= kMaxTextLength ? span.length : 0));
  }

  CheckingProbe probe(settings);
  ScanState state;
  state.traceRecordCount = count;
  DetectionList detections;
  std::uint32_t diagnosticLines = 0;
  CheckTraces(db, probe, settings, state, detections, [&](std::u16string_view line) {
    VELMORA_FUZZ_CHECK(!line.empty());
    ++diagnosticLines;
  });
  VELMORA_FUZZ_CHECK(state.scanProgress == 30);
  // Every yes is one detection.
  VELMORA_FUZZ_CHECK(detections.Counters().objectsDetected == probe.yes);
  VELMORA_FUZZ_CHECK(diagnosticLines <= 2 * count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  // The size picks the Windows version and whether the machine is 64-bit, so that the same
  // records meet every table of the registry view rules.
  TraceCheckSettings settings;
  settings.isWow64 = size % 2 == 0;
  settings.osClass = ClassifyWindowsVersion(5 + size / 2 % 3, size / 6 % 3, size / 18 % 2 == 0);

  LoadAndCheck(input, settings, nullptr);

  if (size > kTraceHeaderSize) {
    std::vector<std::uint8_t> sealed = input;
    std::memcpy(sealed.data(), "TRVN", 4);
    if (ReadTraceBlockEntry(sealed.data(), 0).offset <= sealed.size()) {
      SealTraceContainer(sealed);
      LoadAndCheck(sealed, settings, nullptr);
    }
  }

  // The packer ends the text with a NUL, which the loader sees as part of the last line.
  const std::vector<std::uint8_t> container = BuildTraceContainer(input);
  if (!container.empty()) {
    std::vector<std::uint8_t> text = input;
    text.push_back(0);
    LoadAndCheck(container, settings, &text);
  }
  return 0;
}
