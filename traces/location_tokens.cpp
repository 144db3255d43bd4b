// Building and using the location token table.
#include "traces/location_tokens.h"

namespace velmora {

std::u16string NormaliseTokenName(std::u16string_view name) {
  std::u16string result;
  result.reserve(name.size());
  for (char16_t c : name) {
    if (c == u' ') continue;
    result.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
  }
  return result;
}

void BuildLocationTokenTable(LocationTokenSource& source, LocationTokenTable& table) {
  table.names.clear();
  table.values.clear();

  std::size_t capacity = 2;
  for (TokenKey key : kTokenKeys) capacity += source.CountStringValues(key);

  // The counting pass fixes the capacity: values added between the two passes are not taken.
  // Two places stay for "temp" and "userprofile".
  const std::size_t registryCapacity = capacity - 2;
  for (TokenKey key : kTokenKeys) {
    if (table.names.size() >= registryCapacity) break;
    source.ReadValues(key, [&](const TokenRegistryValue& value) {
      if (value.dataRead && (value.type == kRegSz || value.type == kRegExpandSz) &&
          value.name.size() <= kMaxTextLength && value.data.size() <= kMaxTextLength) {
        table.names.emplace_back(value.name);
        table.values.emplace_back(value.data);
      }
      return table.names.size() < registryCapacity;
    });
  }

  std::u16string temp = source.TempPath().value_or(u"");
  if (!temp.empty()) temp.pop_back();  // the trailing backslash
  table.names.emplace_back(u"temp");
  table.values.push_back(std::move(temp));

  std::u16string profile = source.UserProfile().value_or(u"");
  if (profile.size() > kMaxTextLength) profile.clear();
  table.names.emplace_back(u"userprofile");
  table.values.push_back(std::move(profile));

  for (std::u16string& name : table.names) name = NormaliseTokenName(name);
}

std::optional<std::u16string_view> ResolveLocationToken(const LocationTokenTable& table,
                                                        std::u16string_view token) {
  for (std::size_t i = 0; i < table.names.size(); ++i) {
    if (table.names[i] == token) return std::u16string_view(table.values[i]);
  }
  return std::nullopt;
}

namespace {

void CopyInto(TracePath& out, std::u16string_view first, std::u16string_view second) {
  std::u16string_view::traits_type::copy(out.text.data(), first.data(), first.size());
  std::u16string_view::traits_type::copy(out.text.data() + first.size(), second.data(),
                                         second.size());
  out.length = first.size() + second.size();
  out.text[out.length] = u'\0';
}

}  // namespace

TracePathKind ResolveTracePath(const LocationTokenTable& table, std::u16string_view pathField,
                               TracePath& out) {
  const std::size_t slash = pathField.find(u'\\');
  const bool tokenForm =
      slash != std::u16string_view::npos && slash >= 2 && pathField[slash - 1] == u'+';
  if (!tokenForm) {
    if (pathField.size() > kMaxTextLength) return TracePathKind::kSkip;
    CopyInto(out, pathField, {});
    return TracePathKind::kLiteral;
  }
  const std::optional<std::u16string_view> folder =
      ResolveLocationToken(table, pathField.substr(0, slash - 1));
  if (!folder) return TracePathKind::kSkip;
  const std::u16string_view rest = pathField.substr(slash);
  if (folder->size() + rest.size() > kMaxTextLength) return TracePathKind::kSkip;
  CopyInto(out, *folder, rest);
  return TracePathKind::kResolved;
}

}  // namespace velmora
