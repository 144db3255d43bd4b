// zlib inflation and the Windows-1252 table.
#include "base/trace_text_decoder.h"

#include <zlib.h>

#include <limits>

namespace velmora {

bool ZlibInflateExact(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                      std::size_t outSize) {
  if (inSize > std::numeric_limits<uLong>::max() || outSize > std::numeric_limits<uLongf>::max())
    return false;
  uLongf produced = static_cast<uLongf>(outSize);
  // uncompress reports Z_BUF_ERROR both for a stream that is cut short and for one that holds
  // more than the room given, and Z_DATA_ERROR for damage: all of them mean no usable text.
  const int result = uncompress(out, &produced, in, static_cast<uLong>(inSize));
  return result == Z_OK && produced == outSize;
}

std::size_t Windows1252ToUtf16(const char* in, std::size_t size, char16_t* out) {
  // 0x80 to 0x9F; every other byte maps to the code point of the same value.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  // Widen everything as Latin-1 first (a loop the compiler vectorises), then mend the few
  // bytes of 0x80 to 0x9F, which the database rarely holds.
  unsigned special = 0;
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = bytes[i];
    special |= (bytes[i] & 0xE0u) == 0x80u;
  }
  if (special != 0) {
    for (std::size_t i = 0; i < size; ++i) {
      if ((bytes[i] & 0xE0u) == 0x80u) out[i] = kHigh[bytes[i] - 0x80u];
    }
  }
  return size;
}

}  // namespace velmora
