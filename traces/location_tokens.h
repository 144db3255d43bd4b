// Location tokens: the well-known folders of this machine under normalised names, so that a
// file trace such as "programfilesdir+\ACPR\acpr.exe" fits every machine. The names come from
// three registry keys and two fixed sources, read through LocationTokenSource.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_limits.h"

namespace velmora {

enum class TokenKey {
  kWindowsCurrentVersion,    // HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\ (HKLM)
  kWindowsNtCurrentVersion,  // HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ (HKLM)
  kShellFolders,             // HKCU\...\Explorer\Shell Folders\ (HKCU)
};
inline constexpr TokenKey kTokenKeys[] = {
    TokenKey::kWindowsCurrentVersion, TokenKey::kWindowsNtCurrentVersion, TokenKey::kShellFolders};

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;

struct TokenRegistryValue {
  std::u16string_view name;
  std::uint32_t type;
  bool dataRead;  // false when the data could not be read into 260 characters
  std::u16string_view data;
};

class LocationTokenSource {
 public:
  virtual ~LocationTokenSource() = default;
  // Values of type REG_SZ or REG_EXPAND_SZ under the key; 0 when it cannot be opened.
  virtual std::uint32_t CountStringValues(TokenKey key) = 0;
  // Hands every value of the key to `visit` in enumeration order until `visit` returns false
  // or the enumeration ends (including a name that does not fit 260 characters).
  virtual void ReadValues(TokenKey key,
                          const std::function<bool(const TokenRegistryValue&)>& visit) = 0;
  // GetTempPathW's text as returned, or nothing when the call fails.
  virtual std::optional<std::u16string> TempPath() = 0;
  // The userprofile environment variable, or nothing when it is not set.
  virtual std::optional<std::u16string> UserProfile() = 0;
};

struct LocationTokenTable {
  std::vector<std::u16string> names;   // normalised: no spaces, A-Z lowered
  std::vector<std::u16string> values;  // as read, at most 259 characters
  std::size_t Count() const { return names.size(); }
};

void BuildLocationTokenTable(LocationTokenSource& source, LocationTokenTable& table);

// Removes every space, then lowers A-Z (and nothing else).
std::u16string NormaliseTokenName(std::u16string_view name);

// The first entry of that exact name (case-sensitive), or nothing.
std::optional<std::u16string_view> ResolveLocationToken(const LocationTokenTable& table,
                                                        std::u16string_view token);

// A path ready for CreateFileW: at most 259 characters and a terminator.
struct TracePath {
  std::array<char16_t, kMaxTextLength + 1> text;
  std::size_t length = 0;
  std::u16string_view View() const { return {text.data(), length}; }
};

enum class TracePathKind { kLiteral, kResolved, kSkip };

// Resolves the path field of a file trace. kSkip: the token is unknown, or the resolved path
// does not fit 259 characters (no file of that name can be opened, and a cut path would name
// another file).
TracePathKind ResolveTracePath(const LocationTokenTable& table, std::u16string_view pathField,
                               TracePath& out);

}  // namespace velmora
