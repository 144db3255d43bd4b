// The location token table and the path of a file trace, on any registry values: the Shell
// Folders key is the user's to write, and the trace paths come from the database. The table
// keeps the counting pass's capacity and its own limits; a token path resolves to the
// folder of the first entry of that name followed by the rest, a literal one stays as it is,
// and neither ever exceeds 259 characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "core/fake_token_source.h"
#include "fuzz/fuzz_check.h"
#include "traces/location_tokens.h"

namespace {

using namespace velmora;

// Texts mostly of letters, spaces and backslashes, now and then longer than a path holds.
std::u16string Text(FuzzedDataProvider& input) {
  static constexpr char16_t kUnits[] = u"aBcZ +\\:.P\u00e9\u4e2d";
  std::u16string text;
  const std::size_t length = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 12)
                                                 : input.ConsumeIntegralInRange(250, 270);
  for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i)
    text += kUnits[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kUnits) - 2)];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  testing::FakeTokenSource source;
  std::size_t counted = 0;
  for (TokenKey key : kTokenKeys) {
    const int values = input.ConsumeIntegralInRange(0, 5);
    for (int i = 0; i < values; ++i) {
      testing::FakeValue value;
      value.name = Text(input);
      value.type = input.ConsumeIntegralInRange<std::uint32_t>(0, 4);
      value.dataRead = input.ConsumeIntegralInRange(0, 7) != 0;
      value.data = Text(input);
      counted += value.type == kRegSz || value.type == kRegExpandSz;
      source.keys[key].push_back(value);
    }
  }
  if (input.ConsumeBool()) source.addedAfterCount = {{u"Late", kRegSz, u"C:\\late"}};
  // The source gives at most 259 characters, as GetTempPathW's text does into its buffer.
  if (input.ConsumeBool()) {
    source.temp = std::nullopt;
  } else if (input.ConsumeBool()) {
    source.temp = Text(input).substr(0, kMaxTextLength);
  }
  if (input.ConsumeBool()) source.profile = Text(input);
  if (input.ConsumeBool()) source.profile = std::nullopt;

  LocationTokenTable table;
  BuildLocationTokenTable(source, table);
  VELMORA_FUZZ_CHECK(table.names.size() == table.values.size());
  VELMORA_FUZZ_CHECK(table.Count() >= 2 && table.Count() <= counted + 2);
  VELMORA_FUZZ_CHECK(table.names[table.Count() - 2] == u"temp");
  VELMORA_FUZZ_CHECK(table.names[table.Count() - 1] == u"userprofile");
  for (std::size_t i = 0; i < table.Count(); ++i) {
    VELMORA_FUZZ_CHECK(table.names[i] == NormaliseTokenName(table.names[i]));
    VELMORA_FUZZ_CHECK(table.names[i].find_first_of(u" ABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
                       std::u16string::npos);
    VELMORA_FUZZ_CHECK(table.values[i].size() <= kMaxTextLength);
  }

  while (input.remaining_bytes() > 0) {
    // Either a known name, a name of the input's own, or a literal path, then the rest.
    std::u16string field;
    const int form = input.ConsumeIntegralInRange(0, 2);
    if (form == 0) {
      field = table.names[input.ConsumeIntegralInRange<std::size_t>(0, table.Count() - 1)] + u"+";
    } else if (form == 1) {
      field = Text(input) + u"+";
    }
    field += Text(input);

    TracePath path;
    path.text.fill(u'#');
    const TracePathKind kind = ResolveTracePath(table, field, path);
    const std::size_t slash = field.find(u'\\');
    const bool tokenForm = slash != std::u16string::npos && slash >= 2 && field[slash - 1] == u'+';
    if (kind == TracePathKind::kSkip) continue;
    VELMORA_FUZZ_CHECK(path.length <= kMaxTextLength && path.text[path.length] == u'\0');
    if (!tokenForm) {
      VELMORA_FUZZ_CHECK(kind == TracePathKind::kLiteral && path.View() == field);
      continue;
    }
    VELMORA_FUZZ_CHECK(kind == TracePathKind::kResolved);
    const auto folder =
        ResolveLocationToken(table, std::u16string_view(field).substr(0, slash - 1));
    VELMORA_FUZZ_CHECK(folder.has_value());
    VELMORA_FUZZ_CHECK(path.View() == std::u16string(*folder) + field.substr(slash));
  }
  return 0;
}
