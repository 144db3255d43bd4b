// Database sources to record text, UTF-8 texts to text resources.
#include "tools/text_conversion.h"

#include <cstdio>

#include "traces/location_tokens.h"

namespace velmora::tools {

namespace {

// Decodes one UTF-8 line; false on malformed UTF-8.
bool DecodeLine(const Bytes& bytes, std::u32string& out) {
  // The caller reuses one buffer for all lines. After a failure it holds the characters decoded so
  // far.
  out.clear();
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    if (!DecodeUtf8(bytes, i, c)) return false;
    out.push_back(c);
  }
  return true;
}

void PutUnit(Bytes& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Code points from 0x10000 up become a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and
// DE00. The input must be a valid code point, as DecodeUtf8 ensures.
void PutCodePoint(Bytes& out, char32_t c) {
  if (c < 0x10000) {
    PutUnit(out, static_cast<char16_t>(c));
    return;
  }
  c -= 0x10000;
  PutUnit(out, static_cast<char16_t>(0xD800 + (c >> 10)));
  PutUnit(out, static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

bool HasByteOrderMark(const Bytes& in) {
  return in.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF;
}

}  // namespace

int ToWindows1252(char32_t c) {
  // Indexed by byte minus 0x80, so U+20AC gives 0x80 and U+2122 gives 0x99. The five bytes without
  // a printable character stand for the control code of the same number; other codes from U+0080
  // to U+009F give -1.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == c) return 0x80 + i;
  }
  return -1;
}

// Records are appended as they pass, so after a refusal the text still holds the earlier ones.
bool SourceToRecordText(const Bytes& source, Bytes& text, ConversionError& error) {
  const std::size_t begin = HasByteOrderMark(source) ? 3 : 0;
  std::size_t lineNumber = 0;
  std::u32string decoded;
  Bytes line;
  for (std::size_t start = begin; start < source.size();) {
    std::size_t end = start;
    while (end < source.size() && source[end] != '\n') ++end;
    line.assign(source.begin() + static_cast<std::ptrdiff_t>(start),
                source.begin() + static_cast<std::ptrdiff_t>(end));
    // Steps over the LF. A last line without one ends at the source's end, and this then ends the
    // loop.
    start = end + 1;
    ++lineNumber;
    // Drops just one CR; a further one stays in the line and is refused below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skipped lines have been counted already, so error lines match the source. Comments are
    // dropped before decoding and needn't be valid UTF-8.
    if (line.empty() || line[0] == '#') continue;
    error.line = lineNumber;
    if (!DecodeLine(line, decoded)) {
      error.problem = "not UTF-8";
      return false;
    }
    // Each character becomes one byte, so this limit also bounds the record's bytes, without the
    // CR LF.
    if (decoded.size() > kMaxTextLength) {
      error.problem = "record longer than " + std::to_string(kMaxTextLength) + " characters";
      return false;
    }
    for (char32_t c : decoded) {
      const int byte = ToWindows1252(c);
      if (byte < 0 || byte == 0 || byte == '\r') {
        char problem[64];
        std::snprintf(problem, sizeof problem, "character U+%04X has no place in a record",
                      static_cast<unsigned>(c));
        error.problem = problem;
        return false;
      }
      text.push_back(static_cast<std::uint8_t>(byte));
    }
    text.push_back('\r');
    text.push_back('\n');
  }
  return true;
}

bool Utf8ToTextResource(const Bytes& in, const TextResourceOptions& options, Bytes& out,
                        ConversionError& error) {
  std::size_t i = HasByteOrderMark(in) ? 3 : 0;
  // The text as code points with every line end as one LF, then written out.
  std::u32string text;
  std::size_t line = 1;
  while (i < in.size()) {
    char32_t c = 0;
    const char* problem = nullptr;
    if (!DecodeUtf8(in, i, c)) {
      problem = "malformed UTF-8";
    } else if (c == U'\0') {
      problem = "a zero character";
    } else if (c == U'\r') {
      // DecodeUtf8 has already moved past the CR, so the next pass reads the LF and the CR is
      // never stored. A CR at the very end of the input is refused.
      if (i < in.size() && in[i] == '\n') continue;  // the LF that follows ends the line
      problem = "a CR without LF";
    }
    if (problem != nullptr) {
      error.line = line;
      error.problem = problem;
      return false;
    }
    // Counted after the checks, so an error names the line its character is on.
    if (c == U'\n') ++line;
    text += c;
  }
  while (!text.empty() && text.back() == U'\n') text.pop_back();
  // All trailing line ends are gone by now: "a" with two LFs ends with one, or with none if the
  // option is off. An empty text still gets one.
  if (options.finalLineEnd) text += U'\n';

  // Output begins only once the whole input has passed, so a refusal leaves it untouched.
  if (options.byteOrderMark) PutUnit(out, u'\uFEFF');
  for (char32_t c : text) {
    if (c == U'\n') PutUnit(out, u'\r');
    PutCodePoint(out, c);
  }
  return true;
}

}  // namespace velmora::tools
