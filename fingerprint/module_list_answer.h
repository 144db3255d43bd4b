// The request to the 64-bit module lister and its answer: for every process identifier it was
// given, in that order, the process's module paths as GetProcessModulePaths lists them, except
// that the main image is left in device form (the scanner holds the drive mapping).
//
// Little-endian throughout:
//   request = magic "VMQ1", count (32 bits, at most kMaxListedProcesses), that many process
//             identifiers (32 bits each)
//   answer  = magic "VML1", then one record per requested process, then nothing
//   record  = process id (32 bits), path count (16 bits, at most kMaxModulesPerProcess),
//             then that many paths
//   path    = length in UTF-16 units (16 bits), then the units
// A process the lister cannot read has a record with no paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// The scanner reads no more than this from the lister: about 1024 full-length paths for each
// of 30 processes, far more than a desktop's 64-bit processes load.
inline constexpr std::size_t kMaxModuleListAnswerSize = 16u << 20;

// A request fits a pipe buffer of kMaxModuleListRequestSize, so writing it never waits for the
// lister.
inline constexpr std::size_t kMaxListedProcesses = 16384;
inline constexpr std::size_t kModuleListRequestHeaderSize = 8;
inline constexpr std::size_t kMaxModuleListRequestSize =
    kModuleListRequestHeaderSize + 4 * kMaxListedProcesses;

// The request for `processIds`; processes past kMaxListedProcesses are left out.
std::vector<std::uint8_t> ModuleListRequest(std::span<const std::uint32_t> processIds);
// The number of identifiers that follow a request header; nothing for a wrong magic or too many.
std::optional<std::size_t> ModuleListRequestCount(std::span<const std::uint8_t> header);

struct ProcessModuleList {
  std::uint32_t processId = 0;
  // The main image first (device form, or "<unknown>"), then the other modules.
  std::vector<std::u16string> paths;
};

void AppendModuleListHeader(std::vector<std::uint8_t>& answer);
// Appends the record of one process; paths past kMaxModulesPerProcess and paths longer than
// 65535 units are left out (the lister never gives either).
void AppendModuleListRecord(std::vector<std::uint8_t>& answer, std::uint32_t processId,
                            std::span<const std::u16string> paths);

// The lists of an answer to a request for `processIds`: one for each id, in request order.
// Nothing when the answer is malformed: a wrong magic, a record for another process or out of
// order, more than kMaxModulesPerProcess paths, a cut record, bytes after the last record, or
// more than kMaxModuleListAnswerSize bytes. The paths keep the 32-bit rules: one that is
// empty, longer than 259 characters or holds a zero unit is left out, except the main image,
// which becomes "<unknown>".
std::optional<std::vector<ProcessModuleList>> ReadModuleListAnswer(
    std::span<const std::uint8_t> answer, std::span<const std::uint32_t> processIds);

}  // namespace velmora
