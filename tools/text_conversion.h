// The conversions of the build-machine tools, kept apart from their command lines so that the
// tests and the fuzz targets reach them: a database source into record text (trace_pack) and
// a UTF-8 text into the bytes of a text resource (text_resource).
#pragma once

#include <cstddef>
#include <string>

#include "tools/tool_files.h"

namespace velmora::tools {

// Why a source was refused, and on which line (counted from 1).
struct ConversionError {
  std::size_t line = 0;
  std::string problem;
};

// The Windows-1252 byte of a code point, or -1 when the code page has none.
int ToWindows1252(char32_t c);

// A database source: UTF-8, one record a line (LF or CR LF), "#" comment lines and blank
// lines dropped, a UTF-8 byte-order mark at the start dropped. Appends every record in
// Windows-1252 followed by CR LF. A line that is not UTF-8, is longer than a record holds or
// has a character without a Windows-1252 byte (or one that would end the record: NUL, CR) is
// refused.
bool SourceToRecordText(const Bytes& source, Bytes& text, ConversionError& error);

struct TextResourceOptions {
  bool byteOrderMark = false;  // start with U+FEFF
  bool finalLineEnd = true;    // end with exactly one line end, else right after the text
};

// A UTF-8 text (a byte-order mark at its start dropped, lines ended by LF or CR LF) as UTF-16
// little-endian with CR LF line ends. Malformed UTF-8, a lone CR and U+0000 are refused: the
// readers stop a value at any of them, so they would silently lose text.
bool Utf8ToTextResource(const Bytes& in, const TextResourceOptions& options, Bytes& out,
                        ConversionError& error);

}  // namespace velmora::tools
