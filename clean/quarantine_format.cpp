// Reading is strict: a manifest or a saved tree that is not exactly what this program writes
// is refused as a whole, so a damaged file never restores half of something. Every field is
// checked for its type before it is taken, since the JSON library would otherwise throw.
#include "clean/quarantine_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/utf8_text.h"

namespace velmora {

namespace {

using Json = nlohmann::ordered_json;

// QuarantineManifestText writes this number and ParseQuarantineManifest accepts no other, so
// raising it makes the manifests already on disk unreadable unless the parser learns to take both.
constexpr int kFormat = 1;
// Counted from 0 at the top key. KeyFrom stops its recursion here, and ParseSavedKey derives its
// bracket limit from it.
constexpr int kMaxKeyDepth = 512;

// A high surrogate is the first half of a UTF-16 pair and a low one the second; either one without
// its partner has no UTF-8 form.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The UTF-8 form, or nothing when the text holds a lone surrogate.
std::optional<std::string> StrictUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Walks the UTF-16 units and joins a pair into one code point before encoding it. U+1F600
  // arrives as D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 and 0x10000 gives 0x1F600.
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (IsHigh(text[i])) {
      // The end test comes first, so a high surrogate in the last unit is refused without reading
      // past the text.
      if (i + 1 == text.size() || !IsLow(text[i + 1])) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half has been used up here; without this step the next round would take it for a
      // lone one and refuse the text.
      ++i;
    } else if (IsLow(text[i])) {
      return std::nullopt;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// The JSON library has checked that its strings are well-formed UTF-8.
std::u16string FromUtf8(const std::string& text) {
  // The lead byte tells the length and gives the top bits, and each following byte adds six more.
  // F0 9F 98 80 starts with 0, then grows to 0x1F, 0x7D8 and 0x1F600, which goes out as the pair
  // D83D DE00.
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t c = b;
    std::size_t n = 1;
    if (b >= 0xF0) {
      c = b & 0x07;
      n = 4;
    } else if (b >= 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      n = 2;
    }
    // The second bound keeps a sequence cut short at the end of the string from being read beyond
    // it.
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += n;
    if (c >= 0x10000) {
      // UTF-16 pairs carry the code point less 0x10000 in two groups of ten bits: 0xF600 splits
      // into 0x3D for the high half and 0x200 for the low one.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

constexpr char kHexDigits[] = "0123456789abcdef";

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 15];
  }
  return out;
}

// The value of one digit, or -1, which FromHex turns into a refusal. Both cases are taken,
// although Hex writes lower case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reverse of Hex. An odd length or a single foreign character refuses the whole text, while an
// empty string is valid and gives no bytes, as a registry value without data needs.
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return out;
}

// Writes a text under one of two names, depending on whether it has a UTF-8 form. A lone 0xD800 in
// "location" becomes "locationUnits": "00d8", low byte first. GetText must read the bytes in the
// same order.
void PutText(Json& object, const char* name, std::u16string_view text) {
  if (std::optional<std::string> utf8 = StrictUtf8(text)) {
    object[name] = std::move(*utf8);
    return;
  }
  std::vector<std::uint8_t> units;
  for (const char16_t c : text) {
    units.push_back(static_cast<std::uint8_t>(c & 0xFF));
    units.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  object[std::string(name) + "Units"] = Hex(units.data(), units.size());
}

// The plain name wins when both are present, and a plain entry of the wrong type is a failure
// rather than a reason to try the "Units" form. An empty text is a valid result, so callers test
// the optional and not the length.
std::optional<std::u16string> GetText(const Json& object, const char* name) {
  const auto plain = object.find(name);
  if (plain != object.end()) {
    if (!plain->is_string()) return std::nullopt;
    return FromUtf8(plain->get_ref<const std::string&>());
  }
  const auto coded = object.find(std::string(name) + "Units");
  if (coded == object.end() || !coded->is_string()) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> units =
      FromHex(coded->get_ref<const std::string&>());
  // Two bytes make one UTF-16 unit, so a hexadecimal text can be well formed and still end in half
  // a unit.
  if (!units || units->size() % 2 != 0) return std::nullopt;
  std::u16string text;
  for (std::size_t i = 0; i < units->size(); i += 2) {
    text += static_cast<char16_t>((*units)[i] | ((*units)[i + 1] << 8));
  }
  return text;
}

// Takes an integer only if it fits the field's type, so nothing is cut off silently: 4294967296
// for a 32-bit field is refused. Fractions are refused too, even 1.0. `out` is left alone on
// failure.
template <typename Number>
bool GetNumber(const Json& object, const char* name, Number& out) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return false;
  // The parser keeps non-negative integers as unsigned and negative ones as signed, so this branch
  // needs just the upper bound and the rest just the lower one. For an unsigned field the lower
  // bound is 0, which refuses negatives.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<Number>::max())) return false;
    out = static_cast<Number>(value);
    return true;
  }
  const auto value = found->get<std::int64_t>();
  if (value < static_cast<std::int64_t>(std::numeric_limits<Number>::min())) return false;
  out = static_cast<Number>(value);
  return true;
}

// Compares with the names that LocationKindName gives, the function QuarantineItemJson writes them
// with. Renaming a kind there would make manifests already stored unreadable.
std::optional<LocationKind> KindOf(const Json& object) {
  const auto found = object.find("kind");
  if (found == object.end() || !found->is_string()) return std::nullopt;
  const std::string& name = found->get_ref<const std::string&>();
  for (const LocationKind kind :
       {LocationKind::kFile, LocationKind::kRegistryValue, LocationKind::kRegistryKey}) {
    if (name == LocationKindName(kind)) return kind;
  }
  return std::nullopt;
}

Json ValueObject(const SavedValue& value) {
  Json object = Json::object();
  PutText(object, "name", value.name);
  object["type"] = value.type;
  object["data"] = Hex(value.data.data(), value.data.size());
  return object;
}

// Everything is checked before the name and the data move into the result, so a caller gets a
// complete value or nothing. It also takes the discarded result of a failed parse, which is not an
// object.
std::optional<SavedValue> ValueFrom(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  SavedValue value;
  std::optional<std::u16string> name = GetText(object, "name");
  const auto data = object.find("data");
  if (!name || !GetNumber(object, "type", value.type) || data == object.end() ||
      !data->is_string()) {
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> bytes = FromHex(data->get_ref<const std::string&>());
  if (!bytes) return std::nullopt;
  value.name = std::move(*name);
  value.data = std::move(*bytes);
  return value;
}

// Recurses once per key level. Each level adds two levels of JSON nesting, its object and the
// "subkeys" array around its children, and ParseSavedKey counts on that ratio.
Json KeyObject(const SavedKey& key) {
  Json object = Json::object();
  PutText(object, "name", key.name);
  Json values = Json::array();
  for (const SavedValue& value : key.values) values.push_back(ValueObject(value));
  object["values"] = std::move(values);
  Json subkeys = Json::array();
  for (const SavedKey& subkey : key.subkeys) subkeys.push_back(KeyObject(subkey));
  object["subkeys"] = std::move(subkeys);
  return object;
}

// Fills `key` as it goes, so after a false result it may hold part of a tree and must be dropped,
// as ParseSavedKey does. Both arrays must be present even when they are empty.
bool KeyFrom(const Json& object, int depth, SavedKey& key) {
  if (depth > kMaxKeyDepth || !object.is_object()) return false;
  std::optional<std::u16string> name = GetText(object, "name");
  const auto values = object.find("values");
  const auto subkeys = object.find("subkeys");
  if (!name || values == object.end() || !values->is_array() || subkeys == object.end() ||
      !subkeys->is_array()) {
    return false;
  }
  key.name = std::move(*name);
  for (const Json& entry : *values) {
    std::optional<SavedValue> value = ValueFrom(entry);
    if (!value) return false;
    key.values.push_back(std::move(*value));
  }
  for (const Json& entry : *subkeys) {
    SavedKey subkey;
    if (!KeyFrom(entry, depth + 1, subkey)) return false;
    key.subkeys.push_back(std::move(subkey));
  }
  return true;
}

// The last argument turns exceptions off: malformed text gives a discarded value, which fails the
// is_object checks of the callers.
Json Parse(std::string_view json) { return Json::parse(json.begin(), json.end(), nullptr, false); }

// Reads the fields common to all kinds first, then those of the kind: facts and digests for a
// file, the view for a registry location. A field that is absent or has the wrong type refuses the
// item, and with it the manifest.
std::optional<QuarantineItem> ItemFrom(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  QuarantineItem item;
  const std::optional<LocationKind> kind = KindOf(object);
  std::optional<std::u16string> id = GetText(object, "id");
  std::optional<std::u16string> location = GetText(object, "location");
  std::optional<std::u16string> detection = GetText(object, "detection");
  std::optional<std::u16string> stored = GetText(object, "stored");
  const auto key = object.find("key");
  if (!kind || !id || !IsQuarantineId(*id) || !location || !detection || !stored ||
      !GetNumber(object, "offset", item.offset) ||
      !GetNumber(object, "storedSize", item.storedSize) || key == object.end() ||
      !key->is_string()) {
    return std::nullopt;
  }
  const std::optional<std::vector<std::uint8_t>> keyBytes =
      FromHex(key->get_ref<const std::string&>());
  // The array has a fixed size of 16 bytes, so the length has to match before the copy: exactly 32
  // hexadecimal digits.
  if (!keyBytes || keyBytes->size() != item.key.size()) return std::nullopt;
  std::copy(keyBytes->begin(), keyBytes->end(), item.key.begin());
  item.kind = *kind;
  item.id = std::move(*id);
  item.location = std::move(*location);
  item.detection = std::move(*detection);
  item.stored = std::move(*stored);
  if (item.kind == LocationKind::kFile) {
    QuarantineFileFacts& f = item.file;
    std::optional<std::u16string> md5 = GetText(object, "md5");
    std::optional<std::u16string> sha1 = GetText(object, "sha1");
    if (!GetNumber(object, "size", f.size) || !GetNumber(object, "attributes", f.attributes) ||
        !GetNumber(object, "creationTime", f.creationTime) ||
        !GetNumber(object, "lastAccessTime", f.lastAccessTime) ||
        !GetNumber(object, "lastWriteTime", f.lastWriteTime) || !md5 || !sha1) {
      return std::nullopt;
    }
    f.md5 = std::move(*md5);
    f.sha1 = std::move(*sha1);
  } else {
    std::uint32_t view = 0;
    if (!GetNumber(object, "view", view) || (view != 32 && view != 64)) return std::nullopt;
    item.view = view == 64 ? RegistryView::k64 : RegistryView::k32;
  }
  return item;
}

bool IsIdCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         c == u'-';
}

// Folds the letters A to Z and nothing else, which is enough for comparing with a fixed ASCII
// word.
bool EqualsFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char16_t c) {
      return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

}  // namespace

// Counts the records in the pack, magic included, but not the manifest. The total limit is
// therefore a limit on pack bytes.
std::uint64_t QuarantineRun::StoredSize() const {
  std::uint64_t size = 0;
  for (const QuarantineItem& item : items) size += item.storedSize;
  return size;
}

// One manifest entry on a single line. ItemFrom demands each field written here, so a field has to
// be added or dropped in both places.
std::string QuarantineItemJson(const QuarantineItem& item) {
  Json entry = Json::object();
  PutText(entry, "id", item.id);
  entry["kind"] = LocationKindName(item.kind);
  PutText(entry, "location", item.location);
  PutText(entry, "detection", item.detection);
  PutText(entry, "stored", item.stored);
  entry["offset"] = item.offset;
  entry["storedSize"] = item.storedSize;
  entry["key"] = Hex(item.key.data(), item.key.size());
  if (item.kind == LocationKind::kFile) {
    entry["size"] = item.file.size;
    entry["attributes"] = item.file.attributes;
    entry["creationTime"] = item.file.creationTime;
    entry["lastAccessTime"] = item.file.lastAccessTime;
    entry["lastWriteTime"] = item.file.lastWriteTime;
    PutText(entry, "md5", item.file.md5);
    PutText(entry, "sha1", item.file.sha1);
  } else {
    entry["view"] = item.view == RegistryView::k64 ? 64 : 32;
  }
  return entry.dump();
}

// Puts the entries together as text instead of building one JSON tree. The item texts must be
// finished JSON objects in the order of the run's items, because they go in unchecked.
std::string QuarantineManifestText(const QuarantineRun& run,
                                   const std::vector<std::string>& itemTexts) {
  // The id goes through a JSON object just to get it quoted and escaped; the value's own dump is
  // then placed in the text.
  Json header = Json::object();
  PutText(header, "run", run.id);
  std::string text = "{\"format\": " + std::to_string(kFormat) +
                     ", \"run\": " + header.begin()->dump() +
                     ", \"created\": " + std::to_string(run.created) + ",\n \"items\": [";
  std::size_t size = text.size() + 4;
  for (const std::string& item : itemTexts) size += item.size() + 3;
  text.reserve(size);
  for (std::size_t i = 0; i < itemTexts.size(); ++i) {
    text += i == 0 ? "\n  " : ",\n  ";
    text += itemTexts[i];
  }
  text += "]}\n";
  return text;
}

std::string QuarantineManifestJson(const QuarantineRun& run) {
  std::vector<std::string> items;
  items.reserve(run.items.size());
  for (const QuarantineItem& item : run.items) items.push_back(QuarantineItemJson(item));
  return QuarantineManifestText(run, items);
}

// Works from the outside in: the syntax, the format number, the run's own fields, then the items.
// The first failure sets `error` and ends the reading, so a returned run has all its items.
std::optional<QuarantineRun> ParseQuarantineManifest(std::string_view json, std::u16string& error) {
  const Json manifest = Parse(json);
  if (manifest.is_discarded() || !manifest.is_object()) {
    error = u"not a JSON object (damaged)";
    return std::nullopt;
  }
  int format = 0;
  if (!GetNumber(manifest, "format", format) || format != kFormat) {
    error = u"unknown manifest format";
    return std::nullopt;
  }
  QuarantineRun run;
  std::optional<std::u16string> id = GetText(manifest, "run");
  const auto items = manifest.find("items");
  if (!id || !IsQuarantineId(*id) || !GetNumber(manifest, "created", run.created) ||
      items == manifest.end() || !items->is_array()) {
    error = u"the run's id, time or items are missing";
    return std::nullopt;
  }
  run.id = std::move(*id);
  for (const Json& entry : *items) {
    std::optional<QuarantineItem> item = ItemFrom(entry);
    // Every item lives in its run's pack: a name of anything else (another folder, "..")
    // would send a restore's reads outside the quarantine.
    if (item && item->stored != run.id + u".pack") item.reset();
    if (!item) {
      // The items before this one were all added, so their count plus one is the position of the
      // bad entry, counted from 1.
      error = u"item " + Ascii(std::to_string(run.items.size() + 1).c_str()) + u" is damaged";
      return std::nullopt;
    }
    run.items.push_back(std::move(*item));
  }
  return run;
}

std::string SavedValueJson(const SavedValue& value) { return ValueObject(value).dump() + "\n"; }

std::optional<SavedValue> ParseSavedValue(std::string_view json) { return ValueFrom(Parse(json)); }

std::string SavedKeyJson(const SavedKey& key) { return KeyObject(key).dump() + "\n"; }

std::optional<SavedKey> ParseSavedKey(std::string_view json) {
  // The parser itself nests as deep as the text does: refuse absurd nesting before it.
  int depth = 0;
  // Tracks the nesting with a plain scan that skips strings, since a bracket in a key name opens
  // nothing. A backslash in a string skips the next character, so an escaped quote does not end
  // the string.
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  // A key at depth d opens its object at nesting 2d + 1, its arrays at 2d + 2 and its value
  // objects at 2d + 3. For depth 512 that is 1027, within the limit of 1028; KeyFrom then checks
  // the exact depth.
  if (deepest > 2 * kMaxKeyDepth + 4) return std::nullopt;
  SavedKey key;
  if (!KeyFrom(Parse(json), 0, key)) return std::nullopt;
  return key;
}

// Loads each half of the key with its first byte on top. This order belongs to the stored form:
// another one would give a different stream, and packs already written could not be decoded.
QuarantineCipher::QuarantineCipher(const QuarantineKey& key) {
  for (int half = 0; half < 2; ++half) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word = (word << 8) | key[half * 8 + i];
    state_[half] = word;
  }
  // xorshift128+ must not start from all zeros.
  if (state_[0] == 0 && state_[1] == 0) state_[1] = 0x9E3779B97F4A7C15ull;
}

// One xorshift128+ step. The shift counts and the order of the statements determine the stream, so
// stored items depend on them as much as on their keys.
std::uint64_t QuarantineCipher::NextWord() {
  std::uint64_t s1 = state_[0];
  const std::uint64_t s0 = state_[1];
  state_[0] = s0;
  s1 ^= s1 << 23;
  state_[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
  return state_[1] + s0;
}

// The bytes of a word are used from the lowest up, and what a call leaves over is kept for the
// next. After 5 bytes used_ is 5; a call with 11 more takes the 3 left and then one full word, the
// same stream as a single call with 16.
void QuarantineCipher::Apply(std::uint8_t* bytes, std::size_t size) {
  std::size_t i = 0;
  while (i < size && used_ < 8) bytes[i++] ^= static_cast<std::uint8_t>(word_ >> (8 * used_++));
  for (; size - i >= 8; i += 8) {
    const std::uint64_t word = NextWord();
    for (int k = 0; k < 8; ++k) bytes[i + k] ^= static_cast<std::uint8_t>(word >> (8 * k));
  }
  if (i < size) {
    word_ = NextWord();
    // The starting value of 8 in the class means that no word is left over; 0 here marks a fresh
    // one, of which the remaining bytes take fewer than 8.
    used_ = 0;
    while (i < size) bytes[i++] ^= static_cast<std::uint8_t>(word_ >> (8 * used_++));
  }
}

// Fixed widths with leading zeros make the order of the text the order of time, down to the
// second. An id has 24 characters: 8 for the date, 6 for the time, 8 for the random part and two
// hyphens.
std::u16string QuarantineRunId(const CalendarTime& utc, std::uint32_t random) {
  char text[96];
  std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u-%08x", utc.year, utc.month, utc.day,
                utc.hour, utc.minute, utc.second, static_cast<unsigned>(random));
  return Ascii(text);
}

std::u16string QuarantineItemId(std::u16string_view runId, std::size_t number) {
  return std::u16string(runId) + u"-" + Ascii(std::to_string(number).c_str());
}

std::u16string QuarantineManifestName(std::u16string_view runId) {
  return u"run-" + std::u16string(runId) + u".json";
}

// The lengths are compared first, so "run-.json", with nothing between prefix and suffix, is no
// manifest. A name with a 24-character id has 33 characters: 4 and 5 around it.
std::optional<std::u16string> RunIdOfManifestName(std::u16string_view name) {
  constexpr std::u16string_view kPrefix = u"run-";
  constexpr std::u16string_view kSuffix = u".json";
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, 4) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  const std::u16string_view id =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (!IsQuarantineId(id)) return std::nullopt;
  return std::u16string(id);
}

// Ids become file names in the quarantine folder. Without dots, slashes or colons in them, an id
// read from a manifest cannot lead to another folder.
bool IsQuarantineId(std::u16string_view id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), IsIdCharacter);
}

std::vector<std::size_t> SelectRunsToPurge(const std::vector<QuarantineRunSize>& runs,
                                           std::int64_t now, std::uint64_t incomingSize,
                                           std::u16string_view keep) {
  // The kept run is left out of the candidates, but its size still counts in the total below.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].id != keep) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return runs[a].created != runs[b].created ? runs[a].created < runs[b].created
                                              : runs[a].id < runs[b].id;
  });
  std::uint64_t total = incomingSize;
  for (const QuarantineRunSize& run : runs) total += run.size;
  std::vector<std::size_t> purged;
  for (const std::size_t index : order) {
    // A run exactly 90 days old still stays. Since the order is oldest first, the loop can end at
    // the first run that is young enough while the total fits: those after it are no older.
    const bool tooOld = now - runs[index].created > kQuarantineKeepSeconds;
    if (!tooOld && total <= kQuarantineTotalLimit) break;
    purged.push_back(index);
    // With runs of 900 and 800 MiB and 500 MiB to come, the total is 2200, over 2048. Taking the
    // older one leaves 1300, so the second stays. The result may still be over the limit when the
    // kept run and the new data alone exceed it; the caller has to check.
    total -= runs[index].size;
  }
  return purged;
}

// Gives the picks in the order of the runs and their items. Only "all" ignores case; ids must
// match exactly, and a text that names nothing gives an empty list.
std::vector<RestorePick> SelectForRestore(const std::vector<QuarantineRun>& runs,
                                          std::u16string_view what) {
  std::vector<RestorePick> picks;
  const bool all = EqualsFolded(what, u"all");
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const bool wholeRun = all || runs[r].id == what;
    for (std::size_t i = 0; i < runs[r].items.size(); ++i) {
      if (wholeRun || runs[r].items[i].id == what) picks.push_back({r, i});
    }
  }
  return picks;
}

// A text without lone surrogates takes the first return. Otherwise each lone one is replaced by
// U+FFFD, one unit for one unit, while proper pairs are stepped over whole so that their halves
// survive.
std::string QuarantineUtf8(std::u16string_view text) {
  if (std::optional<std::string> utf8 = StrictUtf8(text)) return *utf8;
  std::u16string cleaned(text);
  for (std::size_t i = 0; i < cleaned.size(); ++i) {
    if (IsHigh(cleaned[i]) && i + 1 < cleaned.size() && IsLow(cleaned[i + 1])) {
      ++i;
    } else if (IsHigh(cleaned[i]) || IsLow(cleaned[i])) {
      cleaned[i] = 0xFFFD;
    }
  }
  return StrictUtf8(cleaned).value_or(std::string());
}

}  // namespace velmora
