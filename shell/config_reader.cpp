// The section search, the key search and the two value readers of the configuration format.
#include "shell/config_reader.h"

#include <algorithm>
#include <limits>
#include <new>

namespace velmora {

namespace {

constexpr std::u16string_view kGuiSection = u"GUI";

// Integer values longer than this are ignored.
constexpr std::size_t kMaxIntegerUnits = 15;

bool EqualsFolded(std::u16string_view text, std::u16string_view wanted) {
  if (text.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (FoldAsciiCase(text[i]) != FoldAsciiCase(wanted[i])) return false;
  }
  return true;
}

bool FoldedLess(std::u16string_view left, std::u16string_view right) {
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t l = FoldAsciiCase(left[i]);
    const char16_t r = FoldAsciiCase(right[i]);
    if (l != r) return l < r;
  }
  return left.size() < right.size();
}

// A name the format's 260-unit buffer holds (259 units and a terminator).
bool FitsNameBuffer(std::size_t units) { return units < kConfigTextUnits; }

bool IsCSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// The key lines from `start` as the reader sees them: blank lines skipped, a line without "="
// dropped, a key too long for the name buffer never matching. visit(key, value start) is
// called for each, in order, until it returns true.
template <typename Visit>
void WalkKeyLines(std::u16string_view text, std::size_t start, Visit visit) {
  std::size_t i = start;
  while (i < text.size()) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      ++i;
      continue;
    }
    const std::size_t lineStart = i;
    while (i < text.size() && text[i] != u'=' && text[i] != u'\r' && text[i] != u'\n') ++i;
    if (i == text.size()) return;
    if (text[i] != u'=') continue;
    const std::u16string_view lineKey = text.substr(lineStart, i - lineStart);
    if (FitsNameBuffer(lineKey.size()) && visit(lineKey, i + 1)) return;
    while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
  }
}

}  // namespace

std::u16string_view ConfigStringView(const ConfigString& text) {
  std::size_t length = 0;
  while (length < text.size() && text[length] != u'\0') ++length;
  return {text.data(), length};
}

std::size_t FindSection(std::u16string_view text, std::u16string_view section) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'[') {
      ++i;
      continue;
    }
    const std::size_t nameStart = i + 1;
    const std::size_t close = text.find(u']', nameStart);
    if (close == std::u16string_view::npos) return 0;
    const std::u16string_view name = text.substr(nameStart, close - nameStart);
    if (FitsNameBuffer(name.size()) && EqualsFolded(name, section)) {
      const std::size_t lineEnd = text.find(u'\n', close);
      return lineEnd == std::u16string_view::npos ? 0 : lineEnd;
    }
    i = close + 1;
  }
  return 0;
}

std::optional<std::size_t> FindKeyValue(std::u16string_view text, std::size_t start,
                                        std::u16string_view key) {
  std::optional<std::size_t> found;
  WalkKeyLines(text, start, [&](std::u16string_view lineKey, std::size_t value) {
    if (!EqualsFolded(lineKey, key)) return false;
    found = value;
    return true;
  });
  return found;
}

ConfigKeyIndex::ConfigKeyIndex(std::u16string_view text, std::size_t start) {
  WalkKeyLines(text, start, [this](std::u16string_view lineKey, std::size_t value) {
    entries_.push_back({lineKey, value});
    return false;
  });
  // Stable: of the lines with one key, the first stays in front and is the one kept.
  const auto byKey = [](const Entry& left, const Entry& right) {
    return FoldedLess(left.key, right.key);
  };
  std::stable_sort(entries_.begin(), entries_.end(), byKey);
  const auto sameKey = [](const Entry& left, const Entry& right) {
    return EqualsFolded(left.key, right.key);
  };
  entries_.erase(std::unique(entries_.begin(), entries_.end(), sameKey), entries_.end());
}

std::optional<std::size_t> ConfigKeyIndex::Find(std::u16string_view key) const {
  const auto found = std::lower_bound(
      entries_.begin(), entries_.end(), key,
      [](const Entry& entry, std::u16string_view wanted) { return FoldedLess(entry.key, wanted); });
  if (found == entries_.end() || !EqualsFolded(found->key, key)) return std::nullopt;
  return found->value;
}

std::size_t ReadConfigString(ConfigString& destination, std::u16string_view key,
                             std::u16string_view text, std::u16string_view section) {
  return FindConfigString(destination, key, text, section).value_or(0);
}

std::optional<std::size_t> FindConfigString(ConfigString& destination, std::u16string_view key,
                                            std::u16string_view text, std::u16string_view section) {
  return ReadConfigStringAt(destination, text, FindKeyValue(text, FindSection(text, section), key));
}

std::optional<std::size_t> ReadConfigStringAt(ConfigString& destination, std::u16string_view text,
                                              std::optional<std::size_t> value) {
  if (!value) return std::nullopt;
  std::size_t stored = 0;
  DecodeConfigValue(text, *value, [&](char16_t c) {
    destination[stored++] = c;
    return stored < kConfigTextUnits - 1;
  });
  destination[stored] = u'\0';
  return stored;
}

std::size_t ReadConfigInt(std::int32_t& destination, std::u16string_view key,
                          std::u16string_view text) {
  return ReadConfigIntAt(destination, text,
                         FindKeyValue(text, FindSection(text, kGuiSection), key));
}

std::size_t ReadConfigIntAt(std::int32_t& destination, std::u16string_view text,
                            std::optional<std::size_t> value) {
  if (!value) return 0;
  std::size_t end = *value;
  while (end < text.size() && text[end] != u'\r' && text[end] != u'\n' && text[end] != u'\0') {
    if (end - *value == kMaxIntegerUnits) return 0;
    ++end;
  }
  destination = ConvertDecimal(text.substr(*value, end - *value));
  return end - *value;
}

std::int32_t ConvertDecimal(std::u16string_view units) {
  std::size_t i = 0;
  while (i < units.size() && IsCSpace(units[i])) ++i;
  bool negative = false;
  if (i < units.size() && (units[i] == u'+' || units[i] == u'-')) negative = units[i++] == u'-';
  // Saturate rather than overflow, as strtol reports the end of the range for too many digits.
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  for (; i < units.size() && units[i] >= u'0' && units[i] <= u'9'; ++i) {
    magnitude = std::min<std::int64_t>(magnitude * 10 + (units[i] - u'0'), kMax + 1);
  }
  return static_cast<std::int32_t>(std::clamp(negative ? -magnitude : magnitude, kMin, kMax));
}

}  // namespace velmora
