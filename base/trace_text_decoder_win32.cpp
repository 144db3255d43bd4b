// MultiByteToWideChar with CP_ACP for the record text.
#include "base/trace_text_decoder_win32.h"

#include <windows.h>

#include <climits>

namespace velmora {

bool AnsiTraceTextDecoder::Inflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                                   std::size_t outSize) {
  return ZlibInflateExact(in, inSize, out, outSize);
}

std::size_t AnsiTraceTextDecoder::Widen(const char* in, std::size_t size, char16_t* out) {
  if (size == 0 || size > INT_MAX) return 0;
  const int length = static_cast<int>(size);
  // Ask for the length first: a multi-byte code page needs fewer units than bytes, never more.
  const int needed = MultiByteToWideChar(CP_ACP, 0, in, length, nullptr, 0);
  if (needed <= 0 || needed > length) return 0;
  const int written =
      MultiByteToWideChar(CP_ACP, 0, in, length, reinterpret_cast<wchar_t*>(out), needed);
  return written > 0 ? static_cast<std::size_t>(written) : 0;
}

}  // namespace velmora
