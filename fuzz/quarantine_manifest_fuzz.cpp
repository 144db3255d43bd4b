// The quarantine's stored forms on any bytes (the first byte picks the form: a manifest, a
// saved key tree or a saved value). What is accepted is formed again into the same text
// after one round, reads back to the same fields, and names its item files only by ids, so no
// manifest can send a restore's reads outside the quarantine folder.
#include <cstdint>
#include <string>
#include <string_view>

#include "clean/quarantine_format.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace velmora;

bool SameKey(const SavedKey& a, const SavedKey& b) {
  if (a.name != b.name || a.values.size() != b.values.size() ||
      a.subkeys.size() != b.subkeys.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    if (a.values[i].name != b.values[i].name || a.values[i].type != b.values[i].type ||
        a.values[i].data != b.values[i].data) {
      return false;
    }
  }
  for (std::size_t i = 0; i < a.subkeys.size(); ++i) {
    if (!SameKey(a.subkeys[i], b.subkeys[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::u16string error;
      const auto run = ParseQuarantineManifest(text, error);
      VELMORA_FUZZ_CHECK(run.has_value() == error.empty());
      if (!run) break;
      VELMORA_FUZZ_CHECK(IsQuarantineId(run->id));
      for (const QuarantineItem& item : run->items) {
        VELMORA_FUZZ_CHECK(IsQuarantineId(item.id));
        VELMORA_FUZZ_CHECK(item.stored.find(u'\\') == std::u16string::npos &&
                           item.stored.find(u'/') == std::u16string::npos &&
                           item.stored.find(u':') == std::u16string::npos);
      }
      const std::string formed = QuarantineManifestJson(*run);
      std::u16string again;
      const auto back = ParseQuarantineManifest(formed, again);
      VELMORA_FUZZ_CHECK(back.has_value());
      VELMORA_FUZZ_CHECK(back->items.size() == run->items.size());
      VELMORA_FUZZ_CHECK(QuarantineManifestJson(*back) == formed);
      break;
    }
    case 1: {
      const auto key = ParseSavedKey(text);
      if (!key) break;
      const auto back = ParseSavedKey(SavedKeyJson(*key));
      VELMORA_FUZZ_CHECK(back.has_value() && SameKey(*key, *back));
      break;
    }
    default: {
      const auto value = ParseSavedValue(text);
      if (!value) break;
      const auto back = ParseSavedValue(SavedValueJson(*value));
      VELMORA_FUZZ_CHECK(back.has_value() && back->name == value->name &&
                         back->type == value->type && back->data == value->data);
      break;
    }
  }
  return 0;
}
