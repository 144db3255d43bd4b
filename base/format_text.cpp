// FormatText: %d, %s and %%, bounded by the caller's buffer.
#include "base/format_text.h"

namespace velmora {

namespace {

class BoundedWriter {
 public:
  // One unit is held back for the terminator. A capacity of 0 would wrap this subtraction to a
  // huge room, so FormatText returns before building a writer for it.
  BoundedWriter(char16_t* out, std::size_t capacity) : out_(out), room_(capacity - 1) {}

  void Put(char16_t c) {
    // Once the room is used up, further characters are dropped while formatting runs on.
    if (written_ < room_) out_[written_++] = c;
  }
  void Put(std::u16string_view text) {
    for (char16_t c : text) Put(c);
  }
  void PutNumber(long long value) {
    // A 64-bit magnitude has at most 20 digits. They are stored lowest first and written
    // backwards: -407 is stored as 7, 0, 4 and comes out as -407.
    char16_t digits[24];
    std::size_t n = 0;
    // Negate in unsigned arithmetic so the most negative value survives.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // The body runs once even for zero, which gives "0".
    do {
      digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) Put(u'-');
    while (n > 0) Put(digits[--n]);
  }
  // The caller guarantees a capacity of at least 1, so the terminator always has room.
  std::size_t Finish() {
    out_[written_] = u'\0';
    return written_;
  }

 private:
  char16_t* out_;
  std::size_t room_;
  std::size_t written_ = 0;
};

}  // namespace

std::size_t FormatText(char16_t* out, std::size_t capacity, std::u16string_view format,
                       std::initializer_list<FormatArg> args) {
  if (out == nullptr || capacity == 0) return 0;
  BoundedWriter writer(out, capacity);
  const FormatArg* next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    // A per-cent sign in last place is copied, and format[i + 1] is never read past the end.
    if (c != u'%' || i + 1 == format.size()) {
      writer.Put(c);
      continue;
    }
    const char16_t kind = format[i + 1];
    if (kind == u'%') {
      writer.Put(u'%');
      ++i;
    } else if (kind == u'd' || kind == u's') {
      ++i;
      if (next == args.end()) continue;
      // The argument is used up even when its kind does not match, so later ones keep their
      // places: "%d,%s" with the texts "a" and "b" gives ",b".
      const FormatArg& arg = *next++;
      if (kind == u'd' && !arg.IsText()) writer.PutNumber(arg.Number());
      if (kind == u's' && arg.IsText()) writer.Put(arg.Text());
    } else {
      writer.Put(c);
    }
  }
  return writer.Finish();
}

}  // namespace velmora
