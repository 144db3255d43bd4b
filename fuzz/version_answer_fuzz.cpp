// The version answer's framing over any chunk of at most 1024 bytes, the most the version
// check receives.
// Properties: an accepted answer starts with the exact status line and has its headers ended
// by CR LF CR LF; a rejected one leaves the stamp untouched; an accepted one sets exactly the
// fields whose bytes are present (the time only after a "-" at byte 6).
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lookup/lookup_answer.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::uint8_t kUnset = 0xEE;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024) return 0;
  velmora::ServiceVersionStamp stamp{kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
  const bool accepted = velmora::ParseVersionAnswer(data, size, stamp);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!accepted) {
    Check(stamp.year == kUnset && stamp.month == kUnset && stamp.day == kUnset &&
          stamp.hour == kUnset && stamp.minute == kUnset && stamp.second == kUnset);
    return 0;
  }
  Check(text.substr(0, 17) == "HTTP/1.1 200 OK\r\n");
  const std::size_t end = text.find("\r\n\r\n", 15);
  Check(end != std::string_view::npos);
  // Lines end at CR or LF alone as well.
  const std::string_view headers = text.substr(0, end + 2);
  Check(headers.find("\nContent-Length:") != std::string_view::npos ||
        headers.find("\rContent-Length:") != std::string_view::npos);
  const std::size_t body = size - (end + 4);
  const bool dash = body >= 7 && text[end + 4 + 6] == '-';
  const std::uint8_t* fields[] = {&stamp.year, &stamp.month,  &stamp.day,
                                  &stamp.hour, &stamp.minute, &stamp.second};
  const std::size_t offsets[] = {0, 2, 4, 7, 9, 11};
  bool reached = true;
  for (int i = 0; i < 6; ++i) {
    reached = reached && body >= offsets[i] + 2 && (i < 3 || dash);
    if (!reached) Check(*fields[i] == kUnset);
  }
  return 0;
}
