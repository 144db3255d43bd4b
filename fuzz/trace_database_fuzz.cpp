// The trace container check and loader on hostile input: the bytes as a container, the bytes
// as a container whose digest matches (so the block table is trusted as far as it goes), and
// the bytes as a record text packed properly (so the splitter sees every kind of text).
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/fake_token_source.h"
#include "scan/trace_check.h"
#include "scan/trace_container.h"
#include "scan/trace_database.h"
#include "tools/trace_container_writer.h"

namespace {

// Says yes to every other question, so both the hit and the miss paths run.
class AlternatingProbe final : public velmora::TraceProbe {
 public:
  bool FileOpens(std::u16string_view) override { return flip_ = !flip_; }
  bool KeyOpens(velmora::RegistryRoot, std::u16string_view, bool) override {
    return flip_ = !flip_;
  }
  bool ValuePresent(velmora::RegistryRoot, std::u16string_view, std::u16string_view,
                    bool) override {
    return flip_ = !flip_;
  }

 private:
  bool flip_ = false;
};

void Load(const std::vector<std::uint8_t>& bytes) {
  velmora::TraceDatabase db;
  velmora::Windows1252TraceTextDecoder decoder;
  velmora::testing::FakeTokenSource tokens;
  tokens.keys[velmora::TokenKey::kWindowsCurrentVersion] = {
      {u"ProgramFilesDir", velmora::kRegSz, u"C:\\PF"}};
  const std::uint32_t count =
      velmora::LoadTraceDatabase(bytes.data(), bytes.size(), db, decoder, tokens);
  velmora::TraceRecordBuffer buffer;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::u16string_view record = db.Record(i, buffer);
    if (record.size() > velmora::kMaxTextLength || buffer[record.size()] != u'\0') __builtin_trap();
  }
  AlternatingProbe probe;
  velmora::ScanState state;
  state.traceRecordCount = count;
  velmora::DetectionList detections;
  velmora::CheckTraces(db, probe, {true, 3}, state, detections, [](std::u16string_view line) {
    if (line.empty()) __builtin_trap();
  });
  if (state.scanProgress != 30) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  Load(input);

  if (size > velmora::kTraceHeaderSize) {
    std::vector<std::uint8_t> sealed = input;
    std::memcpy(sealed.data(), "TRVN", 4);
    if (velmora::ReadTraceBlockEntry(sealed.data(), 0).offset <= sealed.size()) {
      velmora::SealTraceContainer(sealed);
      Load(sealed);
    }
  }

  Load(velmora::BuildTraceContainer(input));
  return 0;
}
