// Hash texts as the lookup service keeps them: lower-case hexadecimal, 32 digits for MD5 and
// 40 for SHA-1, and the names it answers with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::service {

enum class HashKind { kMd5, kSha1 };

// The hash in the stored form, or nothing when the text is not 32 (MD5) or 40 (SHA-1)
// hexadecimal digits of either case.
std::optional<std::string> NormalizeHash(std::string_view text, HashKind kind);
// Either kind, told by the length.
std::optional<std::string> NormalizeAnyHash(std::string_view text);

// A malware name the scanner can take: 1 to 259 bytes of printable ASCII (space included).
// The answer is single-byte text read line by line, so a line break in a name would forge a
// finding for another file.
bool IsValidMalwareName(std::string_view name);

// The version stamp form yyMMdd-HHmmss with a real date and time.
bool IsValidStamp(std::string_view stamp);

}  // namespace velmora::service
