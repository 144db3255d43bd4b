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

#include "tools/text_conversion.h"
#include "tools/tool_files.h"

namespace {

using velmora::tools::Bytes;
using velmora::tools::ReadFile;
using velmora::tools::WriteFile;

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
  Bytes out;
  velmora::tools::ConversionError error;
  if (!velmora::tools::Utf8ToTextResource(in, {bom, finalLineEnd}, out, error)) {
    std::fprintf(stderr, "%s:%zu: %s\n", inputPath, error.line, error.problem.c_str());
    return 1;
  }
  if (!WriteFile(outputPath, out)) {
    std::fprintf(stderr, "text_resource: cannot write %s\n", outputPath);
    return 1;
  }
  return 0;
}
