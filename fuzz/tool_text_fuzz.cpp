// The build tools' text handling on any bytes, against references written from the rules:
// the strict UTF-8 decoder against the table of well-formed sequences; a database source's
// records as the loader reads them back once packed (the same characters, line for line) or
// its refusal on the first bad line; and a text resource as UTF-16 with CR LF, or its refusal
// with the line of the fault.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/fake_token_source.h"
#include "fuzz/fuzz_check.h"
#include "tools/text_conversion.h"
#include "tools/tool_files.h"
#include "tools/trace_container_writer.h"
#include "traces/trace_database.h"

namespace {

using namespace velmora;
using tools::Bytes;

// The length of the well-formed sequence at `i` (the Unicode standard's table of byte
// ranges), or 0.
std::size_t WellFormedLength(const Bytes& in, std::size_t i) {
  struct Range {
    std::uint8_t low, high;
  };
  struct Row {
    std::uint8_t firstLow, firstHigh;
    Range second, third, fourth;
    std::size_t length;
  };
  static constexpr Row kRows[] = {
      {0x00, 0x7F, {}, {}, {}, 1},
      {0xC2, 0xDF, {0x80, 0xBF}, {}, {}, 2},
      {0xE0, 0xE0, {0xA0, 0xBF}, {0x80, 0xBF}, {}, 3},
      {0xE1, 0xEC, {0x80, 0xBF}, {0x80, 0xBF}, {}, 3},
      {0xED, 0xED, {0x80, 0x9F}, {0x80, 0xBF}, {}, 3},
      {0xEE, 0xEF, {0x80, 0xBF}, {0x80, 0xBF}, {}, 3},
      {0xF0, 0xF0, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}, 4},
      {0xF1, 0xF3, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}, 4},
      {0xF4, 0xF4, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}, 4},
  };
  for (const Row& row : kRows) {
    if (in[i] < row.firstLow || in[i] > row.firstHigh) continue;
    const Range rest[] = {row.second, row.third, row.fourth};
    for (std::size_t k = 1; k < row.length; ++k) {
      if (i + k >= in.size() || in[i + k] < rest[k - 1].low || in[i + k] > rest[k - 1].high)
        return 0;
    }
    return row.length;
  }
  return 0;
}

char32_t CodePointOf(const Bytes& in, std::size_t i, std::size_t length) {
  static constexpr std::uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = in[i] & kLeadMask[length];
  for (std::size_t k = 1; k < length; ++k) value = value << 6 | (in[i + k] & 0x3F);
  return value;
}

// The code points of a text, or nothing when it is not well-formed.
std::optional<std::u32string> Decode(const Bytes& in, std::size_t from, std::size_t to) {
  std::u32string out;
  for (std::size_t i = from; i < to;) {
    const std::size_t length = WellFormedLength(in, i);
    if (length == 0 || length > to - i) return std::nullopt;
    out += CodePointOf(in, i, length);
    i += length;
  }
  return out;
}

void CheckDecoder(const Bytes& in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    std::size_t at = i;
    char32_t c = U'?';
    const bool decoded = tools::DecodeUtf8(in, at, c);
    const std::size_t length = WellFormedLength(in, i);
    VELMORA_FUZZ_CHECK(decoded == (length != 0));
    if (decoded) {
      VELMORA_FUZZ_CHECK(at == i + length && c == CodePointOf(in, i, length));
    } else {
      VELMORA_FUZZ_CHECK(at == i && c == U'?');
    }
  }
}

std::u16string Utf16(const std::u32string& text) {
  std::u16string out;
  for (char32_t c : text) {
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::size_t ContentStart(const Bytes& in) {
  return in.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF ? 3 : 0;
}

void CheckRecordText(const Bytes& source) {
  // The records the source should give, or the line it should be refused on.
  std::vector<std::u16string> records;
  std::size_t badLine = 0;
  std::size_t lineNumber = 0;
  for (std::size_t start = ContentStart(source); start < source.size() && badLine == 0;) {
    std::size_t end = start;
    while (end < source.size() && source[end] != '\n') ++end;
    const std::size_t next = end + 1;
    ++lineNumber;
    if (end > start && source[end - 1] == '\r') --end;
    if (end > start && source[start] != '#') {
      const auto line = Decode(source, start, end);
      bool fits = line && line->size() <= kMaxTextLength;
      for (std::size_t k = 0; fits && k < line->size(); ++k) {
        const char32_t c = (*line)[k];
        fits = c != 0 && c != U'\r' && tools::ToWindows1252(c) >= 0;
      }
      if (fits) {
        records.push_back(Utf16(*line));
      } else {
        badLine = lineNumber;
      }
    }
    start = next;
  }

  Bytes text;
  tools::ConversionError error;
  const bool packed = tools::SourceToRecordText(source, text, error);
  VELMORA_FUZZ_CHECK(packed == (badLine == 0));
  if (!packed) {
    VELMORA_FUZZ_CHECK(error.line == badLine && !error.problem.empty());
    return;
  }
  const Bytes container = BuildTraceContainer(text);
  VELMORA_FUZZ_CHECK(!container.empty());
  TraceDatabase db;
  Windows1252TraceTextDecoder decoder;
  testing::FakeTokenSource tokens;
  VELMORA_FUZZ_CHECK(LoadTraceDatabase(container.data(), container.size(), db, decoder, tokens) ==
                     records.size());
  TraceRecordBuffer buffer;
  for (std::uint32_t i = 0; i < records.size(); ++i)
    VELMORA_FUZZ_CHECK(db.Record(i, buffer) == records[i]);
}

void CheckTextResource(const Bytes& in, const tools::TextResourceOptions& options) {
  // Walked in order, as the first fault is the one reported: the lines count LFs, and a CR
  // counts as a line end only right before an LF.
  std::optional<std::size_t> badLine;
  std::u32string text;
  std::size_t line = 1;
  for (std::size_t i = ContentStart(in); i < in.size();) {
    const std::size_t length = WellFormedLength(in, i);
    const char32_t c = length == 0 ? U'\0' : CodePointOf(in, i, length);
    i += length;
    if (c == U'\0' || (c == U'\r' && (i == in.size() || in[i] != '\n'))) {
      badLine = line;
      break;
    }
    if (c == U'\r') continue;
    if (c == U'\n') ++line;
    text += c;
  }

  Bytes out;
  tools::ConversionError error;
  const bool converted = tools::Utf8ToTextResource(in, options, out, error);
  VELMORA_FUZZ_CHECK(converted == !badLine.has_value());
  if (!converted) {
    VELMORA_FUZZ_CHECK(error.line == *badLine && !error.problem.empty());
    return;
  }
  while (!text.empty() && text.back() == U'\n') text.pop_back();
  if (options.finalLineEnd) text += U'\n';
  std::u16string units = options.byteOrderMark ? u"\uFEFF" : u"";
  for (char16_t unit : Utf16(text)) {
    if (unit == u'\n') units += u'\r';
    units += unit;
  }
  VELMORA_FUZZ_CHECK(out.size() == 2 * units.size());
  for (std::size_t k = 0; k < units.size(); ++k)
    VELMORA_FUZZ_CHECK(out[2 * k] == (units[k] & 0xFF) && out[2 * k + 1] == units[k] >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Bytes in(data + 1, data + size);
  CheckDecoder(in);
  CheckRecordText(in);
  CheckTextResource(in, {(data[0] & 1) != 0, (data[0] & 2) != 0});
  return 0;
}
