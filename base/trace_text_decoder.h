// The two steps of loading the trace database that the platform decides: inflating the
// record block and turning its ANSI bytes into UTF-16. Windows converts with the system ANSI
// code page; the native build and the tools use Windows-1252, the code page the shipped
// database is written in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

class TraceTextDecoder {
 public:
  virtual ~TraceTextDecoder() = default;
  // Inflates one zlib stream into exactly `outSize` bytes. False when the stream is damaged,
  // ends early or holds more than `outSize` bytes.
  virtual bool Inflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                       std::size_t outSize) = 0;
  // Converts `size` ANSI bytes; `out` has room for `size` UTF-16 units, which is enough for
  // every code page. Returns the number of units written, 0 on failure.
  virtual std::size_t Widen(const char* in, std::size_t size, char16_t* out) = 0;
};

// zlib's uncompress with the result checked; shared by both platforms.
bool ZlibInflateExact(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                      std::size_t outSize);

// Windows-1252 as Windows converts it: the five unassigned bytes become the C1 controls of
// the same value.
std::size_t Windows1252ToUtf16(const char* in, std::size_t size, char16_t* out);

class Windows1252TraceTextDecoder final : public TraceTextDecoder {
 public:
  bool Inflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
               std::size_t outSize) override {
    return ZlibInflateExact(in, inSize, out, outSize);
  }
  std::size_t Widen(const char* in, std::size_t size, char16_t* out) override {
    return Windows1252ToUtf16(in, size, out);
  }
};

}  // namespace velmora
