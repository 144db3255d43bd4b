// The lookup's text work against the library calls it stands next to: assembling the request
// document of 2,000 file sections against zlib's compress of the result, and scanning a 10 MB
// answer that arrives in 1,024-byte chunks against one memchr pass for LF over the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "fingerprint/file_report.h"
#include "lookup/lookup_answer.h"
#include "lookup/request_document.h"

namespace {

using namespace velmora;

// Also the range of section numbers in the answer, so each number there has a report and a path.
constexpr std::uint32_t kFileSections = 2000;

// Repeatable digits from a linear congruential generator that wraps at 32 bits. Bits 16 to 19 are
// used because the lowest bits of such a generator repeat quickly. `ten` sets the letter case.
// Seed 1 steps to 1103527590, which shifted right by 16 is 16838, and modulo 16 gives the digit 6.
std::u16string Hex(std::uint32_t seed, std::size_t digits, char16_t ten) {
  std::u16string text;
  for (std::size_t i = 0; i < digits; ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t digit = (seed >> 16) % 16;
    text += static_cast<char16_t>(digit < 10 ? u'0' + digit : ten + digit - 10);
  }
  return text;
}

// Reports as a desktop's modules give them: every fourth file signed.
const std::vector<FileReport>& Reports() {
  static const std::vector<FileReport> reports = [] {
    std::vector<FileReport> all;
    for (std::uint32_t n = 1; n <= kFileSections; ++n) {
      FileReport report;
      // Numbers start at 1, so the report for section n sits at index n - 1.
      report.sectionNumber = n;
      // Three texts of 32 digits, the length of an MD5 in hex, and one of 40, the length of a
      // SHA-1.
      report.digests = {Hex(n, 32, u'a'), Hex(n + 1, 32, u'a'), Hex(n + 2, 32, u'a'),
                        Hex(n + 3, 40, u'A')};
      report.path = u"c:\\program files\\example vendor\\product " + Hex(n, 6, u'a') + u"\\module" +
                    Hex(n + 9, 4, u'a') + u".dll";
      report.size = 100000 + n * 37;
      report.version = {
          u"Example Corporation", u"Example Library for Something", u"Example Product",
          u"Copyright (C) Example Corporation. All rights reserved.", u"10.0.19041.1"};
      // 500 of the 2,000 reports get a certificate; the others keep the default trust status.
      if (n % 4 == 0) {
        CertificateInfo certificate;
        certificate.keyText = Hex(n, 540, u'A');
        certificate.subjectName = u"Example Corporation";
        certificate.issuerName = u"Example Code Signing CA";
        certificate.validFrom = 1500000000;
        certificate.validTo = 1600000000;
        // The same seed and case as keyText, so this equals its first 38 digits. Such repeats
        // affect how well the document compresses.
        certificate.serial = Hex(n, 38, u'A');
        certificate.keyDigest = Hex(n, 40, u'a');
        report.certificate = certificate;
        report.trustStatus = kTrustSuccess;
      }
      all.push_back(std::move(report));
    }
    return all;
  }();
  return reports;
}

std::vector<Detection> TraceDetections() {
  std::vector<Detection> detections;
  // The count matches the literal 20 passed twice in BuildDocument; change them together.
  for (std::uint32_t i = 0; i < 20; ++i) {
    Detection detection{i + 1,
                        u"adware.example" + Hex(i, 4, u'a'),
                        {},
                        RiskLevel::kMedium,
                        DetectionSource::kTraceDatabase};
    detection.locations.push_back(
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Example\\" + Hex(i, 8, u'a'), LocationKind::kRegistryKey});
    detections.push_back(std::move(detection));
  }
  return detections;
}

// The text work of the request: the file sections, then the whole document.
void BuildDocument(std::u16string& sections, std::u16string& document,
                   const std::vector<Detection>& traces) {
  // AppendFileSection adds to the text, so without this each iteration would carry the sections of
  // the one before.
  sections.clear();
  for (const FileReport& report : Reports()) AppendFileSection(sections, report);
  const RequestGeneral general{42, 6, 1, u"en-us", u"quintaro", kFileSections, 20};
  BuildRequestDocument(general, traces, 20, sections, document);
}

void BM_BuildRequestDocument(benchmark::State& state) {
  const std::vector<Detection> traces = TraceDetections();
  std::u16string sections;
  std::u16string document;
  for (auto _ : state) {
    BuildDocument(sections, document, traces);
    benchmark::DoNotOptimize(document.data());
  }
  state.counters["document_bytes"] = static_cast<double>(DocumentSize(document));
}
BENCHMARK(BM_BuildRequestDocument)->Unit(benchmark::kMillisecond);

void BM_CompressRequestDocument(benchmark::State& state) {
  const std::vector<Detection> traces = TraceDetections();
  std::u16string sections;
  std::u16string document;
  // Built once before the loop, so only the compression is timed.
  BuildDocument(sections, document, traces);
  for (auto _ : state) {
    // A new result each time, so no iteration inherits the buffer of the one before.
    CompressedDocument compressed;
    benchmark::DoNotOptimize(
        CompressRequestDocument(DocumentBytes(document), DocumentSize(document), compressed));
  }
}
BENCHMARK(BM_CompressRequestDocument)->Unit(benchmark::kMillisecond);

// 10 MB of answer: every file section named again and again with a result line, one in 64
// with a finding.
const std::string& TenMegabyteAnswer() {
  static const std::string answer = [] {
    std::string body;
    // The size is tested before each whole entry is added, so the body ends slightly above
    // 10,000,000 bytes and never in mid-line.
    for (std::uint32_t i = 0; body.size() < 10'000'000; ++i) {
      // Runs from 1 to 2000 and starts over: i = 1999 gives 2000, i = 2000 gives 1.
      const std::uint32_t section = 1 + i % kFileSections;
      body += "[" + std::to_string(section) + "]\r\nresult=clean reference=0123456789abcdef\r\n";
      // The finding follows the result line inside the same section. For i = 128 the section is
      // 129 and the name ends in 32.
      if (i % 64 == 0) body += "found=Trojan.Generic." + std::to_string(section % 97) + "\r\n";
    }
    // Put together last, because Content-Length must state the finished body's size.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  return answer;
}

const std::vector<std::u16string>& SectionPaths() {
  static const std::vector<std::u16string> paths = [] {
    std::vector<std::u16string> all;
    for (const FileReport& report : Reports()) all.push_back(report.path);
    return all;
  }();
  return paths;
}

class CountingSink final : public LookupFindingSink {
 public:
  // Adds up name lengths, not findings: cheap work that still depends on every name delivered.
  void AddLookupDetection(std::u16string_view name, std::u16string_view) override {
    count += name.size();
  }
  std::size_t count = 0;
};

void BM_ScanAnswer(benchmark::State& state) {
  const std::string& answer = TenMegabyteAnswer();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer.data());
  Windows1252TraceTextDecoder decoder;
  for (auto _ : state) {
    // Parsing state carries over from chunk to chunk, so each pass needs a new accumulator and
    // sink.
    AnswerAccumulator accumulator(SectionPaths());
    CountingSink sink;
    AnswerState result = AnswerState::kIncomplete;
    for (std::size_t at = 0; at < answer.size(); at += 1024) {
      // The last chunk is usually shorter than 1,024 bytes; without the limit the scan would read
      // past the answer.
      const std::size_t size = answer.size() - at < 1024 ? answer.size() - at : 1024;
      result = accumulator.Receive(bytes + at, size, decoder, sink);
    }
    // Only the state after the last chunk counts. A scan that stopped early would give a
    // misleadingly short time.
    if (result != AnswerState::kComplete) state.SkipWithError("answer did not complete");
    benchmark::DoNotOptimize(sink.count);
  }
}
BENCHMARK(BM_ScanAnswer)->Unit(benchmark::kMillisecond);

void BM_MemchrLineFeeds(benchmark::State& state) {
  const std::string& answer = TenMegabyteAnswer();
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* at = answer.data();
    const char* end = answer.data() + answer.size();
    // The answer ends with LF, so the last search has length zero, finds nothing and ends the
    // loop.
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      ++lines;
      at = static_cast<const char*>(found) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_MemchrLineFeeds)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
