// The lookup answer scanner over any answer, received whole and in random chunks.
//
// Input: byte 0 picks the number of file sections (1 to 16), byte 1 whether a well-formed
// header with the true length goes first (otherwise the input is the whole answer, headers
// included), bytes 2 to 5 seed the chunk split; the rest is the answer.
// Properties: a split answer gives the same findings, in the same order, and the same state as
// the whole one; every finding names a file of its section; no section gets more findings
// than it allows, and no name is longer than the cut or repeats for one file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lookup/lookup_answer.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

using Finding = std::pair<std::u16string, std::u16string>;

class RecordingSink final : public velmora::LookupFindingSink {
 public:
  void AddLookupDetection(std::u16string_view name, std::u16string_view path) override {
    findings.emplace_back(name, path);
  }
  std::vector<Finding> findings;
};

struct Outcome {
  velmora::AnswerState state = velmora::AnswerState::kIncomplete;
  std::vector<Finding> findings;
  std::uint32_t found = 0;
};

// Each chunk is copied into a block of its own size, so a read past it is caught.
Outcome Run(const std::vector<std::uint8_t>& answer, const std::vector<std::u16string>& paths,
            std::uint32_t seed) {
  velmora::AnswerAccumulator accumulator(paths);
  velmora::Windows1252TraceTextDecoder decoder;
  RecordingSink sink;
  Outcome outcome;
  std::mt19937 random(seed);
  std::size_t at = 0;
  while (at < answer.size() && outcome.state == velmora::AnswerState::kIncomplete) {
    std::size_t size = seed == 0 ? answer.size() - at : 1 + random() % 64;
    size = std::min(size, answer.size() - at);
    std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[size]);
    std::memcpy(chunk.get(), answer.data() + at, size);
    outcome.state = accumulator.Receive(chunk.get(), size, decoder, sink);
    at += size;
  }
  outcome.findings = std::move(sink.findings);
  outcome.found = accumulator.FoundCount();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::size_t sections = 1 + data[0] % 16;
  const bool header = (data[1] & 1) != 0;
  std::uint32_t seed = 0;
  std::memcpy(&seed, data + 2, 4);
  seed |= 1;  // 0 means "whole"
  std::vector<std::uint8_t> answer;
  if (header) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size - 6) + "\r\n\r\n";
    answer.assign(head.begin(), head.end());
  }
  answer.insert(answer.end(), data + 6, data + size);

  std::vector<std::u16string> paths;
  for (std::size_t i = 0; i < sections; ++i)
    paths.push_back(u"c:\\file" + std::u16string(i + 1, u'x'));

  const Outcome whole = Run(answer, paths, 0);
  const Outcome split = Run(answer, paths, seed);
  Check(whole.state == split.state);
  Check(whole.findings == split.findings);
  Check(whole.found == split.found);
  Check(whole.findings.size() <= whole.found);
  Check(whole.findings.size() <= sections * velmora::kMaxFindingsPerSection);
  for (std::size_t i = 0; i < sections; ++i) {
    std::vector<std::u16string> names;
    for (const Finding& finding : whole.findings) {
      if (finding.second != paths[i]) continue;
      std::u16string lower = finding.first;
      for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      Check(std::find(names.begin(), names.end(), lower) == names.end());
      names.push_back(std::move(lower));
    }
    Check(names.size() <= velmora::kMaxFindingsPerSection);
  }
  for (const Finding& finding : whole.findings) {
    Check(std::find(paths.begin(), paths.end(), finding.second) != paths.end());
    Check(finding.first.size() <= velmora::kMaxMalwareNameSize);
  }
  // With the true length the answer completes unless it broke a limit.
  if (header && answer.size() <= velmora::kMaxAnswerSize)
    Check(whole.state == velmora::AnswerState::kComplete);
  return 0;
}
