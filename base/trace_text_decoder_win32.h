// The trace database's decoding on Windows: zlib, and the system ANSI code page.
#pragma once

#include "base/trace_text_decoder.h"

namespace velmora {

class AnsiTraceTextDecoder final : public TraceTextDecoder {
 public:
  bool Inflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
               std::size_t outSize) override;
  std::size_t Widen(const char* in, std::size_t size, char16_t* out) override;
};

}  // namespace velmora
