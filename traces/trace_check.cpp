// Field extraction and the checks of file and registry traces. Fields are taken in place from
// the record buffer; the location text is built in a buffer on the stack, so a record costs
// no allocation.
#include "traces/trace_check.h"

#include <string>

#include "traces/trace_record.h"

namespace velmora {

namespace {

constexpr std::size_t kNotFound = std::u16string_view::npos;

std::u16string Decimal(std::uint32_t value) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

// root "\" subkey ["\" value]: never longer than the record it comes from.
struct LocationText {
  TracePath buffer;
  void Append(std::u16string_view part) {
    const std::size_t room = kMaxTextLength - buffer.length;
    const std::size_t n = part.size() < room ? part.size() : room;
    std::u16string_view::traits_type::copy(buffer.text.data() + buffer.length, part.data(), n);
    buffer.length += n;
    buffer.text[buffer.length] = u'\0';
  }
};

void CheckFileTrace(const TraceDatabase& database, std::u16string_view record, TraceProbe& probe,
                    ScanState& state, DetectionList& detections) {
  const auto name = TraceRecordName(record);
  const auto pathField = TraceRecordPathField(record);
  if (!name || !pathField) return;
  TracePath path;
  if (ResolveTracePath(database.tokens, *pathField, path) == TracePathKind::kSkip) return;
  ReportTraceProgress(state, path.View());
  if (probe.FileOpens(path.View()))
    detections.AddTraceDetection(*name, path.View(), LocationKind::kFile);
}

void CheckRegistryTrace(std::u16string_view record, std::uint32_t index, TraceProbe& probe,
                        const TraceCheckSettings& settings, ScanState& state,
                        DetectionList& detections, const TraceDiagnostics& diagnostics) {
  const std::size_t second = FindFieldDelimiter(record, 1);
  std::size_t rootEnd = kNotFound;
  if (second != kNotFound) {
    rootEnd = record.find_first_of(u"| \\", second + 1);
    if (rootEnd >= kRecordDelimiterWindow) rootEnd = kNotFound;
  }
  if (rootEnd == kNotFound) {
    diagnostics(u"Failed to get key, trace number: " + Decimal(index));
    return;
  }
  const std::u16string_view rootName = record.substr(second + 1, rootEnd - second - 1);
  const std::optional<RegistryRoot> root = ParseRegistryRoot(rootName);
  if (!root) {
    diagnostics(u"invalid registry key: " + std::u16string(record.substr(0, rootEnd)));
    diagnostics(u"Failed to get key, trace number: " + Decimal(index));
    return;
  }

  const std::size_t third = FindFieldDelimiter(record, 2);
  const std::size_t fourth = FindFieldDelimiter(record, 3);
  std::u16string_view subkey;
  if (third != kNotFound && fourth != kNotFound) {
    subkey = record.substr(third + 1, fourth - third - 1);
    if (!subkey.empty() && subkey.front() == u'\\') subkey.remove_prefix(1);
  }
  if (subkey.empty()) {
    diagnostics(u"Failed to get trace subkey, trace number: " + Decimal(index));
    return;
  }
  const std::u16string_view valueName = record.substr(fourth + 1);
  const auto name =
      record.substr(FindFieldDelimiter(record, 0) + 1, second - FindFieldDelimiter(record, 0) - 1);

  LocationText location;
  location.Append(rootName);
  location.Append(u"\\");
  location.Append(subkey);
  if (!valueName.empty()) {
    location.Append(u"\\");
    location.Append(valueName);
  }
  const LocationKind kind =
      valueName.empty() ? LocationKind::kRegistryKey : LocationKind::kRegistryValue;
  ReportTraceProgress(state, location.buffer.View());

  auto present = [&](bool view64) {
    return valueName.empty() ? probe.KeyOpens(*root, subkey, view64)
                             : probe.ValuePresent(*root, subkey, valueName, view64);
  };
  // The program's default view is the 32-bit one, on 32-bit Windows the only one.
  if (present(false))
    detections.AddTraceDetection(name, location.buffer.View(), kind, FoundInView::k32);
  // A location present in both views is recorded twice, once for each view.
  if (settings.isWow64 && NeedsWow64View(*root, subkey, settings.osClass) && present(true))
    detections.AddTraceDetection(name, location.buffer.View(), kind, FoundInView::k64);
}

}  // namespace

std::optional<RegistryRoot> ParseRegistryRoot(std::u16string_view name) {
  if (name == u"HKEY_CLASSES_ROOT") return RegistryRoot::kClassesRoot;
  if (name == u"HKEY_CURRENT_USER") return RegistryRoot::kCurrentUser;
  if (name == u"HKEY_LOCAL_MACHINE") return RegistryRoot::kLocalMachine;
  if (name == u"HKEY_USERS") return RegistryRoot::kUsers;
  if (name == u"HKEY_CURRENT_CONFIG") return RegistryRoot::kCurrentConfig;
  return std::nullopt;
}

void CheckTraces(const TraceDatabase& database, TraceProbe& probe,
                 const TraceCheckSettings& settings, ScanState& state, DetectionList& detections,
                 const TraceDiagnostics& diagnostics) {
  TraceRecordBuffer buffer;
  for (std::uint32_t i = 0; i < database.RecordCount(); ++i) {
    const std::u16string_view record = database.Record(i, buffer);
    const std::optional<int> type = TraceRecordType(record);
    if (type == kFileTraceType) {
      CheckFileTrace(database, record, probe, state, detections);
    } else if (type == kRegistryTraceType) {
      CheckRegistryTrace(record, i, probe, settings, state, detections, diagnostics);
    }
  }
  state.scanProgress = 30;
  state.Invalidate(ScanControl::kIndicatorBar);
}

}  // namespace velmora
