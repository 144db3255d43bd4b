// The program's one printf-style formatter: a UTF-16 format with %d, %s and %%, written into
// a caller's buffer and cut to fit it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace velmora {

class FormatArg {
 public:
  FormatArg(int value) : number_(value), isText_(false) {}                      // NOLINT: implicit
  FormatArg(unsigned value) : number_(value), isText_(false) {}                 // NOLINT: implicit
  FormatArg(long long value) : number_(value), isText_(false) {}                // NOLINT: implicit
  FormatArg(std::u16string_view text) : text_(text), isText_(true) {}           // NOLINT: implicit
  FormatArg(const char16_t* text) : text_(text ? text : u""), isText_(true) {}  // NOLINT

  bool IsText() const { return isText_; }
  long long Number() const { return number_; }
  std::u16string_view Text() const { return text_; }

 private:
  long long number_ = 0;
  std::u16string_view text_;
  bool isText_;
};

// Writes at most capacity - 1 characters and a terminator (nothing at all when capacity is
// 0) and returns the number of characters written. %d takes the next argument as a number,
// %s as a text; an argument of the other kind, or a missing one, writes nothing. %% writes
// one per-cent sign; any other per-cent sequence is copied as it stands.
std::size_t FormatText(char16_t* out, std::size_t capacity, std::u16string_view format,
                       std::initializer_list<FormatArg> args);

}  // namespace velmora
