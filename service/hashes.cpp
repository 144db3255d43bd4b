/*
 * Checks texts against the fixed forms the service keeps, with no state between calls. The hash
 * functions return a lower-case copy or nothing; the one for either kind picks the kind by length
 * and leaves the digits to the other. The name and stamp checks only answer yes or no.
 */
#include "service/hashes.h"

namespace velmora::service {

std::optional<std::string> NormalizeHash(std::string_view text, HashKind kind) {
  const std::size_t digits = kind == HashKind::kMd5 ? 32 : 40;
  if (text.size() != digits) return std::nullopt;
  std::string hash(text);
  for (char& c : hash) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return hash;
}

std::optional<std::string> NormalizeAnyHash(std::string_view text) {
  if (text.size() == 32) return NormalizeHash(text, HashKind::kMd5);
  if (text.size() == 40) return NormalizeHash(text, HashKind::kSha1);
  return std::nullopt;
}

bool IsValidMalwareName(std::string_view name) {
  if (name.empty() || name.size() > 259) return false;
  bool visible = false;  // a name of spaces alone would give an answer line "found=   "
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    if (c < 0x20 || c > 0x7E) return false;
    visible = visible || c != ' ';
  }
  return visible;
}

bool IsValidStamp(std::string_view stamp) {
  if (stamp.size() != 13 || stamp[6] != '-') return false;
  int field[6];
  for (int i = 0; i < 6; ++i) {
    // Steps over the dash: the date fields start at 0, 2 and 4, the time fields at 7, 9 and 11.
    const std::size_t at = i < 3 ? 2 * i : 2 * i + 1;
    const char high = stamp[at];
    const char low = stamp[at + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return false;
    field[i] = (high - '0') * 10 + (low - '0');
  }
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = 2000 + field[0];
  const int month = field[1];
  if (month < 1 || month > 12) return false;
  int days = kDays[month - 1];
  // 240229 passes, while 230229 is held to 28 days and fails.
  if (month == 2 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) days = 28;
  return field[2] >= 1 && field[2] <= days && field[3] <= 23 && field[4] <= 59 && field[5] <= 59;
}

}  // namespace velmora::service
