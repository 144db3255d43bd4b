// The lookup service's answers: the receive buffer and parse state of the lookup answer, the
// header scan, the incremental body scan that turns "found=" lines into detections, the
// completion rule, and the version answer's framing and build stamp.
//
// The service is outside input reached over plain HTTP, so a hostile or spoofed peer must
// not hurt the scanner: the buffer grows only with bytes that have really arrived, the whole
// answer is capped, the scan never reads past what has arrived, resumes where it stopped
// (work stays linear in the answer's size), and a file is never reported twice under one name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/trace_text_decoder.h"

namespace velmora {

// The whole answer, headers included. Past it the answer counts as cut off.
inline constexpr std::size_t kMaxAnswerSize = 64u << 20;
// The headers must end within this many bytes, or the answer counts as cut off: the header
// scan runs from the start at every chunk, so its work is bounded by this.
inline constexpr std::size_t kMaxAnswerHeaderSize = 64u << 10;
// Longer malware names are cut to this many bytes.
inline constexpr std::size_t kMaxMalwareNameSize = 259;
// Distinct names taken for one file section; further ones are dropped, so that an answer
// cannot grow the detection list beyond what the sections allow.
inline constexpr std::size_t kMaxFindingsPerSection = 16;

// Receives every finding that is taken: the malware name (converted from the ANSI code page)
// and the path of the file of its section.
class LookupFindingSink {
 public:
  virtual ~LookupFindingSink() = default;
  virtual void AddLookupDetection(std::u16string_view name, std::u16string_view path) = 0;
};

enum class AnswerState {
  kIncomplete,  // more bytes are needed
  kComplete,    // all announced body bytes have arrived and been scanned (bytes past them
                // are not read: without a Content-Length the body is empty)
  kCutOff,      // the answer broke a limit; reading it further is pointless
};

class AnswerAccumulator {
 public:
  // `sectionPaths`: the path of every file section of the request, section n at n - 1. It
  // must outlive the accumulator.
  explicit AnswerAccumulator(const std::vector<std::u16string>& sectionPaths);

  // A new connection: its answer starts from nothing. What earlier answers reported stays
  // taken, so a finding that arrives again is not added twice.
  void StartAnswer();

  // Appends one received chunk and scans it: the header scan until the headers are complete,
  // then the body scan. Findings go to `sink`, names converted with `decoder`.
  AnswerState Receive(const std::uint8_t* chunk, std::size_t size, TraceTextDecoder& decoder,
                      LookupFindingSink& sink);

  std::size_t ReceivedSize() const { return received_; }
  std::size_t Capacity() const { return capacity_; }
  bool HeadersComplete() const { return headersComplete_; }
  std::size_t BodyStart() const { return bodyStart_; }
  std::uint64_t ContentLength() const { return contentLength_; }
  std::uint32_t CurrentSection() const { return currentSection_; }
  // "found=" lines read, whether their finding was taken or dropped.
  std::uint32_t FoundCount() const { return foundCount_; }

 private:
  bool Append(const std::uint8_t* chunk, std::size_t size);
  void ScanHeaders();
  AnswerState ScanBody(TraceTextDecoder& decoder, LookupFindingSink& sink);
  void TakeFinding(std::size_t begin, std::size_t end, TraceTextDecoder& decoder,
                   LookupFindingSink& sink);

  const std::vector<std::u16string>& sectionPaths_;
  // The bytes from `consumed_` on: once the headers are complete, what the body scan has
  // passed for good is dropped, so the buffer holds a chunk and the line being read.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t consumed_ = 0;
  std::size_t received_ = 0;  // offsets count from the first byte of the answer
  bool headersComplete_ = false;
  std::size_t bodyStart_ = 0;
  std::uint64_t contentLength_ = 0;
  std::size_t scanPosition_ = 0;
  // Where the search for the end of a pending "found=" line resumes (0: none).
  std::size_t lineEndSearch_ = 0;
  std::uint32_t currentSection_ = 0;
  std::uint32_t foundCount_ = 0;
  // Lower-cased names taken per section, across all answers of this scan.
  std::vector<std::vector<std::u16string>> taken_;
};

// The decimal value at the start of `text` as the C library's atoi reads it (leading white
// space, a sign, digits), held to the range of 64-bit numbers. `decided` is false when the
// text ends while the number could still go on.
std::int64_t LeadingDecimal(const std::uint8_t* text, std::size_t size, bool* decided = nullptr);

// The version check's answer: year (from 2000), month, day, hour, minute, second; all 0
// until set.
struct ServiceVersionStamp {
  std::uint8_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
};

// The stamp yyMMdd-HHmmss at the start of a version answer body: every field whose two bytes
// are present is set; without "-" at byte 6 the time stays as it was.
void ParseVersionStamp(const std::uint8_t* body, std::size_t size, ServiceVersionStamp& stamp);

// The one chunk of the version answer: "HTTP/1.1 200 OK" as the status line, a positive
// Content-Length before the empty line that ends the headers, then the stamp. False, with
// `stamp` untouched, when the framing does not hold.
bool ParseVersionAnswer(const std::uint8_t* answer, std::size_t size, ServiceVersionStamp& stamp);

// The request texts, single-byte ASCII. `host` is what the Host header names.
std::string VersionRequest(std::string_view host);
// The five header lines of the lookup upload, one send each, the last one ending in the empty
// line; the body is the part header, the `compressedSize` bytes and the closing delimiter.
std::array<std::string, 5> LookupRequestHead(std::string_view host, std::size_t compressedSize);
inline constexpr std::string_view kLookupPartHeader =
    "--123123123123\r\n"
    "Content-Disposition: form-data; name=\"SignaturesFile\"; filename=\"Signatures.zip\"\r\n"
    "Content-Type: application/zip\r\n"
    "\r\n";
inline constexpr std::string_view kLookupClosingDelimiter = "\r\n--123123123123--\r\n";

}  // namespace velmora
