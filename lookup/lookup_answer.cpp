// Reading the lookup service's answers.
#include "lookup/lookup_answer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace velmora {

namespace {

constexpr std::uint8_t kFound[] = {'f', 'o', 'u', 'n', 'd', '='};
constexpr std::size_t kFoundSize = sizeof kFound;
constexpr std::uint8_t kContentLength[] = {'C', 'o', 'n', 't', 'e', 'n', 't', '-',
                                           'L', 'e', 'n', 'g', 't', 'h', ':', ' '};
constexpr std::size_t kContentLengthSize = sizeof kContentLength;
// A section number is read from at most this many bytes after "[".
constexpr std::size_t kSectionNumberBytes = 32;

bool IsAsciiLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first LF or "[" at or after `pos`, or `end`. Eight bytes at a time: the answer is
// mostly bytes that matter to nobody.
std::size_t FindLineOrHeader(const std::uint8_t* bytes, std::size_t pos, std::size_t end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  while (end - pos >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + pos, 8);
    const std::uint64_t lf = word ^ (kOnes * '\n');
    const std::uint64_t bracket = word ^ (kOnes * '[');
    const std::uint64_t hits =
        ((lf - kOnes) & ~lf & kHighs) | ((bracket - kOnes) & ~bracket & kHighs);
    if (hits != 0) break;
    pos += 8;
  }
  while (pos < end && bytes[pos] != '\n' && bytes[pos] != '[') ++pos;
  return pos;
}

// atoi: white space, a sign, digits; held to 64 bits.
inline std::int64_t ReadDecimal(const std::uint8_t* text, std::size_t size, bool* decided) {
  std::size_t i = 0;
  while (i < size && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  while (i < size && text[i] >= '0' && text[i] <= '9') {
    const int digit = text[i++] - '0';
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  if (decided != nullptr) *decided = i < size;
  return negative ? -value : value;
}

}  // namespace

std::int64_t LeadingDecimal(const std::uint8_t* text, std::size_t size, bool* decided) {
  return ReadDecimal(text, size, decided);
}

AnswerAccumulator::AnswerAccumulator(const std::vector<std::u16string>& sectionPaths)
    : sectionPaths_(sectionPaths), taken_(sectionPaths.size()) {}

void AnswerAccumulator::StartAnswer() {
  consumed_ = 0;
  received_ = 0;
  headersComplete_ = false;
  bodyStart_ = 0;
  contentLength_ = 0;
  scanPosition_ = 0;
  lineEndSearch_ = 0;
  currentSection_ = 0;
}

bool AnswerAccumulator::Append(const std::uint8_t* chunk, std::size_t size) {
  if (size > kMaxAnswerSize - received_) return false;
  if (headersComplete_ && scanPosition_ > consumed_) {
    // Nothing before the scan position is read again.
    const std::size_t keep = received_ - scanPosition_;
    if (keep != 0) std::memmove(buffer_.get(), buffer_.get() + (scanPosition_ - consumed_), keep);
    consumed_ = scanPosition_;
  }
  const std::size_t held = received_ - consumed_;
  const std::size_t needed = held + size;
  if (needed > capacity_) {
    // The first room comes from the number of sections, never from what the peer announces;
    // later growth doubles, so that it stays within twice what has arrived.
    std::size_t room =
        capacity_ == 0
            ? (std::min<std::size_t>(sectionPaths_.size(), kMaxAnswerSize / 128 - 4) + 4) * 128
            : capacity_ * 2;
    room = std::min(std::max(room, needed), kMaxAnswerSize);
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[room]);
    if (!grown) return false;
    if (held != 0) std::memcpy(grown.get(), buffer_.get(), held);
    buffer_ = std::move(grown);
    capacity_ = room;
  }
  if (size != 0) std::memcpy(buffer_.get() + held, chunk, size);
  received_ += size;
  return true;
}

AnswerState AnswerAccumulator::Receive(const std::uint8_t* chunk, std::size_t size,
                                       TraceTextDecoder& decoder, LookupFindingSink& sink) {
  if (!Append(chunk, size)) return AnswerState::kCutOff;
  if (!headersComplete_) {
    ScanHeaders();
    if (!headersComplete_) {
      return received_ >= kMaxAnswerHeaderSize ? AnswerState::kCutOff : AnswerState::kIncomplete;
    }
    scanPosition_ = bodyStart_;
  }
  return ScanBody(decoder, sink);
}

void AnswerAccumulator::ScanHeaders() {
  const std::uint8_t* bytes = buffer_.get();
  const std::size_t end = std::min(received_, kMaxAnswerHeaderSize);
  bool lengthTaken = false;
  std::int64_t length = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (bytes[i] != '\n') continue;
    const std::size_t after = end - (i + 1);
    if (after >= 2 && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
      headersComplete_ = true;
      bodyStart_ = i + 3;
      // A negative length can never be reached: such an answer never completes.
      contentLength_ = length < 0 ? std::numeric_limits<std::uint64_t>::max()
                                  : static_cast<std::uint64_t>(length);
      return;
    }
    if (!lengthTaken && after > kContentLengthSize &&
        std::memcmp(bytes + i + 1, kContentLength, kContentLengthSize) == 0) {
      const std::size_t value = i + 1 + kContentLengthSize;
      std::size_t cr = value;
      while (cr < end && bytes[cr] != '\r') ++cr;
      length = LeadingDecimal(bytes + value, cr - value);
      lengthTaken = true;
    }
  }
}

AnswerState AnswerAccumulator::ScanBody(TraceTextDecoder& decoder, LookupFindingSink& sink) {
  // Positions below are relative to the buffer, which starts at answer offset `consumed_`.
  const std::uint8_t* bytes = buffer_.get();
  // The end of the announced body, which may lie beyond what has arrived (or never come).
  const std::uint64_t bodyEnd =
      contentLength_ > std::numeric_limits<std::uint64_t>::max() - bodyStart_
          ? std::numeric_limits<std::uint64_t>::max()
          : bodyStart_ + contentLength_;
  // Bytes past the announced body belong to no answer: the scan stops there, so where the
  // chunks happen to end never changes what is read.
  const std::size_t end =
      (bodyEnd < received_ ? static_cast<std::size_t>(bodyEnd) : received_) - consumed_;
  std::size_t pos = scanPosition_ - consumed_;
  bool pending = false;
  while (!pending) {
    pos = FindLineOrHeader(bytes, pos, end);
    if (pos >= end) break;
    if (bytes[pos] == '\n') {
      const std::size_t after = end - (pos + 1);
      const std::size_t compared = std::min(after, kFoundSize);
      // Most lines are not findings: their first byte tells.
      if ((after != 0 && bytes[pos + 1] != 'f') ||
          std::memcmp(bytes + pos + 1, kFound, compared) != 0) {
        ++pos;
        continue;
      }
      if (compared < kFoundSize) {
        pending = true;  // "fou" so far: the next chunk decides
        break;
      }
      const std::size_t nameStart = pos + 1 + kFoundSize;
      // The line ends at CR or LF, or at the end of the announced body once that has arrived.
      std::size_t limit = end;
      bool bodyEndsHere = false;
      if (bodyEnd >= consumed_ + nameStart && bodyEnd <= received_) {
        limit = static_cast<std::size_t>(bodyEnd - consumed_);
        bodyEndsHere = true;
      }
      std::size_t lineEnd = nameStart;
      if (lineEndSearch_ > consumed_ + nameStart) lineEnd = lineEndSearch_ - consumed_;
      while (lineEnd < limit && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n') ++lineEnd;
      if (lineEnd == limit && !bodyEndsHere) {
        // Read whole or not at all: resume at this LF, searching on from here.
        lineEndSearch_ = consumed_ + limit;
        pending = true;
        break;
      }
      TakeFinding(nameStart, lineEnd, decoder, sink);
      lineEndSearch_ = 0;
      pos = lineEnd;
      continue;
    }
    // "[": a section header unless a letter follows ([t1] and the like).
    if (end - (pos + 1) == 0) {
      pending = true;
      break;
    }
    if (!IsAsciiLetter(bytes[pos + 1])) {
      const std::size_t available = std::min(end - (pos + 1), kSectionNumberBytes);
      bool decided = false;
      const std::int64_t number = ReadDecimal(bytes + pos + 1, available, &decided);
      if (!decided && available < kSectionNumberBytes) {
        pending = true;
        break;
      }
      // Out of range (negative, huge or unreadable) names no section: its findings drop.
      currentSection_ = decided && number > 0 && number <= std::numeric_limits<std::uint32_t>::max()
                            ? static_cast<std::uint32_t>(number)
                            : 0;
    }
    ++pos;
  }
  scanPosition_ = consumed_ + (pending ? pos : end);
  return received_ >= bodyEnd ? AnswerState::kComplete : AnswerState::kIncomplete;
}

void AnswerAccumulator::TakeFinding(std::size_t begin, std::size_t end, TraceTextDecoder& decoder,
                                    LookupFindingSink& sink) {
  ++foundCount_;
  const std::size_t size = std::min(end - begin, kMaxMalwareNameSize);
  const std::uint32_t section = currentSection_;
  if (section == 0 || section > sectionPaths_.size()) return;
  char16_t units[kMaxMalwareNameSize];
  const std::size_t count =
      decoder.Widen(reinterpret_cast<const char*>(buffer_.get() + begin), size, units);
  std::u16string name(units, count);
  std::u16string lower = name;
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  // The same file under the same name is one finding, also when a second answer repeats it.
  std::vector<std::u16string>& taken = taken_[section - 1];
  if (std::find(taken.begin(), taken.end(), lower) != taken.end()) return;
  if (taken.size() >= kMaxFindingsPerSection) return;
  taken.push_back(std::move(lower));
  sink.AddLookupDetection(name, sectionPaths_[section - 1]);
}

void ParseVersionStamp(const std::uint8_t* body, std::size_t size, ServiceVersionStamp& stamp) {
  auto field = [&](std::size_t offset, std::uint8_t& out) {
    if (size < 2 || offset > size - 2) return false;
    out = static_cast<std::uint8_t>(LeadingDecimal(body + offset, 2));
    return true;
  };
  if (!field(0, stamp.year) || !field(2, stamp.month) || !field(4, stamp.day)) return;
  if (size < 7 || body[6] != '-') return;
  if (!field(7, stamp.hour) || !field(9, stamp.minute)) return;
  field(11, stamp.second);
}

bool ParseVersionAnswer(const std::uint8_t* answer, std::size_t size, ServiceVersionStamp& stamp) {
  constexpr std::string_view kStatus = "HTTP/1.1 200 OK\r\n";
  const std::string_view text(reinterpret_cast<const char*>(answer), size);
  if (text.substr(0, kStatus.size()) != kStatus) return false;
  const std::size_t headerEnd = text.find("\r\n\r\n", kStatus.size() - 2);
  if (headerEnd == std::string_view::npos) return false;
  std::uint64_t contentLength = 0;
  bool lengthSeen = false;
  std::size_t line = kStatus.size();
  while (line < headerEnd + 2 && !lengthSeen) {
    std::size_t lineEnd = text.find_first_of("\r\n", line);
    if (lineEnd == std::string_view::npos) lineEnd = size;
    const std::string_view header = text.substr(line, lineEnd - line);
    const std::size_t colon = header.find(':');
    if (colon != std::string_view::npos && header.substr(0, colon) == "Content-Length") {
      std::size_t digit = colon + 1;
      while (digit < header.size() && header[digit] == ' ') ++digit;
      const std::int64_t value = LeadingDecimal(answer + line + digit, header.size() - digit);
      contentLength = value > 0 ? static_cast<std::uint64_t>(value) : 0;
      lengthSeen = true;
    }
    line = lineEnd + 1;
    if (line < size && text[line - 1] == '\r' && text[line] == '\n') ++line;
  }
  if (contentLength == 0) return false;
  const std::size_t body = headerEnd + 4;
  ParseVersionStamp(answer + body, size - body, stamp);
  return true;
}

std::string VersionRequest(std::string_view host) {
  std::string request = "GET /vornet/version/ HTTP/1.1\r\nHost: ";
  request += host;
  request += "\r\n\r\n";
  return request;
}

std::array<std::string, 5> LookupRequestHead(std::string_view host, std::size_t compressedSize) {
  std::array<std::string, 5> lines = {
      "POST /vornet/lookup/ HTTP/1.1\r\n", "Host: ", "User-Agent: Pelloquin\r\n",
      "Content-Type: multipart/form-data; boundary=123123123123\r\n", "Content-Length: "};
  lines[1] += host;
  lines[1] += "\r\n";
  lines[4] +=
      std::to_string(kLookupPartHeader.size() + compressedSize + kLookupClosingDelimiter.size());
  lines[4] += "\r\n\r\n";
  return lines;
}

}  // namespace velmora
