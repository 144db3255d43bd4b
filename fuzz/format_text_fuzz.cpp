// FormatText with any format, arguments and buffer size against a plain reference formatter
// whose unbounded result is cut to the buffer: the same text, always terminated, nothing
// written past the buffer, and the count of what was written.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "base/format_text.h"
#include "fuzz/fuzz_check.h"

namespace {

using velmora::FormatArg;

std::u16string Reference(std::u16string_view format, const std::vector<FormatArg>& args) {
  std::u16string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char16_t kind = format[++i];
    if (kind == u'%') {
      out += u'%';
    } else if (kind == u'd' || kind == u's') {
      if (next == args.size()) continue;
      const FormatArg& arg = args[next++];
      if (kind == u'd' && !arg.IsText()) {
        const std::string digits = std::to_string(arg.Number());
        out.append(digits.begin(), digits.end());
      }
      if (kind == u's' && arg.IsText()) out += arg.Text();
    } else {
      // Not a conversion: the per-cent sign stands, and the next unit is read as usual.
      out += u'%';
      --i;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t capacity = input.ConsumeIntegralInRange<std::size_t>(0, 300);
  // Four arguments, each a number or a text, in an order the input chooses.
  std::vector<std::u16string> texts;
  std::vector<long long> numbers;
  const std::uint8_t kinds = input.ConsumeIntegral<std::uint8_t>();
  for (int i = 0; i < 4; ++i) {
    if (kinds >> i & 1) {
      texts.push_back(velmora::fuzz::Units(input.ConsumeRandomLengthString(80)));
    } else {
      const int pick = input.ConsumeIntegralInRange(0, 3);
      numbers.push_back(pick == 0   ? LLONG_MIN
                        : pick == 1 ? INT_MIN
                                    : input.ConsumeIntegral<long long>());
    }
  }
  const std::u16string format = velmora::fuzz::Units(input.ConsumeRemainingBytesAsString());

  std::vector<FormatArg> args;
  std::size_t text = 0, number = 0;
  for (int i = 0; i < 4; ++i) {
    if (kinds >> i & 1) {
      args.emplace_back(std::u16string_view(texts[text++]));
    } else {
      args.emplace_back(numbers[number++]);
    }
  }

  // One unit of guard on either side of the buffer.
  std::vector<char16_t> buffer(capacity + 2, u'#');
  const std::size_t written = velmora::FormatText(buffer.data() + 1, capacity, format,
                                                  {args[0], args[1], args[2], args[3]});
  VELMORA_FUZZ_CHECK(buffer.front() == u'#' && buffer.back() == u'#');
  if (capacity == 0) {
    VELMORA_FUZZ_CHECK(written == 0);
    return 0;
  }
  const std::u16string expected = Reference(format, args).substr(0, capacity - 1);
  VELMORA_FUZZ_CHECK(written == expected.size());
  VELMORA_FUZZ_CHECK(std::u16string_view(buffer.data() + 1, written) == expected);
  VELMORA_FUZZ_CHECK(buffer[1 + written] == u'\0');
  return 0;
}
