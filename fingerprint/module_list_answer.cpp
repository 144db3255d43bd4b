// Writing and reading the 64-bit module lister's framed answer.
#include "fingerprint/module_list_answer.h"

#include "base/text_limits.h"
#include "fingerprint/module_files.h"

namespace velmora {

namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'M', 'L', '1'};
constexpr std::uint8_t kRequestMagic[4] = {'V', 'M', 'Q', '1'};
constexpr std::u16string_view kUnknownImage = u"<unknown>";

void Append16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Append16(out, static_cast<std::uint16_t>(value));
  Append16(out, static_cast<std::uint16_t>(value >> 16));
}

// Reads little-endian values; every read checks the room left first.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Read16(std::uint16_t& value) {
    if (bytes_.size() - offset_ < 2) return false;
    value = static_cast<std::uint16_t>(bytes_[offset_] | bytes_[offset_ + 1] << 8);
    offset_ += 2;
    return true;
  }
  bool Read32(std::uint32_t& value) {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    if (bytes_.size() - offset_ < 4 || !Read16(low) || !Read16(high)) return false;
    value = static_cast<std::uint32_t>(high) << 16 | low;
    return true;
  }
  bool ReadUnits(std::size_t units, std::u16string& text) {
    if ((bytes_.size() - offset_) / 2 < units) return false;
    text.resize(units);
    for (std::size_t i = 0; i < units; ++i) {
      text[i] = static_cast<char16_t>(bytes_[offset_] | bytes_[offset_ + 1] << 8);
      offset_ += 2;
    }
    return true;
  }
  bool AtEnd() const { return offset_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

bool KeepsPathRules(const std::u16string& path) {
  return !path.empty() && path.size() <= kMaxTextLength && path.find(u'\0') == std::u16string::npos;
}

}  // namespace

std::vector<std::uint8_t> ModuleListRequest(std::span<const std::uint32_t> processIds) {
  const std::size_t count =
      processIds.size() < kMaxListedProcesses ? processIds.size() : kMaxListedProcesses;
  std::vector<std::uint8_t> request(std::begin(kRequestMagic), std::end(kRequestMagic));
  Append32(request, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) Append32(request, processIds[i]);
  return request;
}

std::optional<std::size_t> ModuleListRequestCount(std::span<const std::uint8_t> header) {
  if (header.size() != kModuleListRequestHeaderSize) return {};
  for (std::size_t i = 0; i < sizeof kRequestMagic; ++i) {
    if (header[i] != kRequestMagic[i]) return {};
  }
  std::uint32_t count = 0;
  Cursor cursor(header.subspan(sizeof kRequestMagic));
  if (!cursor.Read32(count) || count > kMaxListedProcesses) return {};
  return count;
}

void AppendModuleListHeader(std::vector<std::uint8_t>& answer) {
  answer.insert(answer.end(), std::begin(kMagic), std::end(kMagic));
}

void AppendModuleListRecord(std::vector<std::uint8_t>& answer, std::uint32_t processId,
                            std::span<const std::u16string> paths) {
  std::size_t count = 0;
  for (const std::u16string& path : paths) {
    if (count < kMaxModulesPerProcess && path.size() <= 0xFFFF) ++count;
  }
  Append32(answer, processId);
  Append16(answer, static_cast<std::uint16_t>(count));
  std::size_t written = 0;
  for (const std::u16string& path : paths) {
    if (written == count) break;
    if (path.size() > 0xFFFF) continue;
    Append16(answer, static_cast<std::uint16_t>(path.size()));
    for (const char16_t unit : path) Append16(answer, static_cast<std::uint16_t>(unit));
    ++written;
  }
}

std::optional<std::vector<ProcessModuleList>> ReadModuleListAnswer(
    std::span<const std::uint8_t> answer, std::span<const std::uint32_t> processIds) {
  if (answer.size() > kMaxModuleListAnswerSize || answer.size() < sizeof kMagic) return {};
  for (std::size_t i = 0; i < sizeof kMagic; ++i) {
    if (answer[i] != kMagic[i]) return {};
  }
  Cursor cursor(answer.subspan(sizeof kMagic));
  std::vector<ProcessModuleList> lists;
  lists.reserve(processIds.size());
  std::u16string path;
  for (const std::uint32_t expected : processIds) {
    ProcessModuleList list;
    std::uint16_t count = 0;
    if (!cursor.Read32(list.processId) || list.processId != expected || !cursor.Read16(count) ||
        count > kMaxModulesPerProcess)
      return {};
    for (std::uint16_t i = 0; i < count; ++i) {
      std::uint16_t units = 0;
      if (!cursor.Read16(units) || !cursor.ReadUnits(units, path)) return {};
      if (KeepsPathRules(path)) {
        list.paths.push_back(path);
      } else if (i == 0) {
        list.paths.emplace_back(kUnknownImage);
      }
    }
    lists.push_back(std::move(list));
  }
  if (!cursor.AtEnd()) return {};
  return lists;
}

}  // namespace velmora
