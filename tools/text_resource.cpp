// text_resource: turns a UTF-8 text file (as translators and designers edit it) into the
// bytes of a text resource: UTF-16 little-endian with CR LF line ends.
//
//   text_resource [--bom] [--no-final-line-end] <UTF-8 text> <output>
//
// --bom starts the output with U+FEFF. --no-final-line-end drops the line ends at the end of
// the text, so that it ends right after its last value. Without it, the output ends with
// exactly one line end. A UTF-8 byte-order mark at the start of the input is dropped (the
// output's mark is the flag's business). The input's lines may end with LF or CR LF.
// Malformed UTF-8, a lone CR and U+0000 are refused with the line they are on: the readers
// stop a value at any of them, so they would silently lose text.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/tool_files.h"

namespace {

using velmora::tools::Bytes;
using velmora::tools::DecodeUtf8;
using velmora::tools::ReadFile;
using velmora::tools::WriteFile;

void PutUnit(Bytes& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void PutCodePoint(Bytes& out, char32_t c) {
  if (c < 0x10000) {
    PutUnit(out, static_cast<char16_t>(c));
    return;
  }
  c -= 0x10000;
  PutUnit(out, static_cast<char16_t>(0xD800 + (c >> 10)));
  PutUnit(out, static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

int Usage() {
  std::fprintf(stderr,
               "usage: text_resource [--bom] [--no-final-line-end] <UTF-8 text> <output>\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  bool bom = false;
  bool finalLineEnd = true;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--bom") == 0) {
      bom = true;
    } else if (std::strcmp(argv[arg], "--no-final-line-end") == 0) {
      finalLineEnd = false;
    } else {
      return Usage();
    }
  }
  if (argc - arg != 2) return Usage();
  const char* inputPath = argv[arg];
  const char* outputPath = argv[arg + 1];

  Bytes in;
  if (!ReadFile(inputPath, in)) {
    std::fprintf(stderr, "text_resource: cannot read %s\n", inputPath);
    return 1;
  }
  std::size_t i = 0;
  if (in.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) i = 3;

  // The text as code points with every line end as one LF, then written out.
  std::u32string text;
  unsigned line = 1;
  while (i < in.size()) {
    char32_t c = 0;
    const char* problem = nullptr;
    if (!DecodeUtf8(in, i, c)) {
      problem = "malformed UTF-8";
    } else if (c == U'\0') {
      problem = "a zero character";
    } else if (c == U'\r') {
      if (i < in.size() && in[i] == '\n') continue;  // the LF that follows ends the line
      problem = "a CR without LF";
    }
    if (problem != nullptr) {
      std::fprintf(stderr, "%s:%u: %s\n", inputPath, line, problem);
      return 1;
    }
    if (c == U'\n') ++line;
    text += c;
  }
  while (!text.empty() && text.back() == U'\n') text.pop_back();
  if (finalLineEnd) text += U'\n';

  Bytes out;
  if (bom) PutUnit(out, u'\uFEFF');
  for (char32_t c : text) {
    if (c == U'\n') PutUnit(out, u'\r');
    PutCodePoint(out, c);
  }
  if (!WriteFile(outputPath, out)) {
    std::fprintf(stderr, "text_resource: cannot write %s\n", outputPath);
    return 1;
  }
  return 0;
}
