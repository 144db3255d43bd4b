// The policy key is read in the 64-bit view, where management tools write it on 64-bit
// Windows; a 32-bit program would otherwise see the WOW6432Node copy (32-bit Windows has one
// view and ignores the flag).
#include "shell/administration_win32.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/diagnostics_win32.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "detection/exclusions.h"
#include "lookup/service_address_win32.h"
#include "scan/scan_driver_win32.h"
#include "shell/administration.h"

namespace velmora {

namespace {

// No exclusions file of any sense is this large; a larger one is refused, not read.
constexpr DWORD kMaxExclusionFileSize = 1u << 20;

// A value's raw data: its type and its units; nothing when the value is absent.
struct RawValue {
  DWORD type = REG_NONE;
  std::u16string units;
};

std::optional<RawValue> ReadValue(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  RawValue value;
  value.type = type;
  // Another writer may grow it between the two calls: try again with the new size.
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<BYTE> data(size + sizeof(wchar_t));
    DWORD got = size;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, data.data(), &got);
    if (result == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (result != ERROR_SUCCESS) return std::nullopt;
    value.type = type;
    value.units.assign(reinterpret_cast<const char16_t*>(data.data()), got / sizeof(char16_t));
    return value;
  }
  return std::nullopt;
}

AdministrationPolicy ReadPolicy() {
  AdministrationPolicy policy;
  UniqueRegistryKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, AsWide(std::u16string(kPolicyKeyPath).c_str()), 0,
                    KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.Receive()) != ERROR_SUCCESS) {
    return policy;
  }
  if (const auto service = ReadValue(key.Get(), L"LookupService")) {
    if (service->type == REG_SZ || service->type == REG_EXPAND_SZ) {
      std::u16string text = service->units;
      // The stored terminator (or several) is no part of the address.
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      policy.lookupService.data = std::move(text);
    } else {
      policy.lookupService.wrongType = true;
    }
  }
  if (const auto rules = ReadValue(key.Get(), L"Exclusions")) {
    if (rules->type == REG_MULTI_SZ) {
      policy.exclusions.data = SplitMultiString(rules->units);
    } else {
      policy.exclusions.wrongType = true;
    }
  }
  return policy;
}

std::optional<std::u16string> RawEnvironmentValue(const std::wstring& wide) {
  SetLastError(ERROR_SUCCESS);
  const DWORD needed = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
  if (got == 0 || got >= needed) return std::nullopt;
  value.resize(got);
  return ToUtf16(value);
}

bool EqualsFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldNameCase(a[i]) != FoldNameCase(b[i])) return false;
  }
  return true;
}

// The administrator writes %ProgramFiles% meaning the folder a 64-bit tool sees; this 32-bit
// program under WOW64 would get the x86 folder for it. The 64-bit values stand in for the two
// variables that differ (on 32-bit Windows there are none, and the usual values count).
std::optional<std::u16string> EnvironmentValue(std::u16string_view name) {
  const struct {
    std::u16string_view name;
    const wchar_t* native;
  } kNativeValues[] = {{u"ProgramFiles", L"ProgramW6432"},
                       {u"CommonProgramFiles", L"CommonProgramW6432"}};
  for (const auto& entry : kNativeValues) {
    if (!EqualsFolded(name, entry.name)) continue;
    if (auto native = RawEnvironmentValue(entry.native)) return native;
  }
  return RawEnvironmentValue(ToWide(name));
}

// The whole file, or an error text.
bool ReadExclusionFile(const std::u16string& path, std::string& bytes, std::u16string& error) {
  UniqueFile file(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = u"cannot read the exclusions file " + path;
    return false;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > kMaxExclusionFileSize) {
    error = u"the exclusions file is larger than 1 MB: " + path;
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size.QuadPart));
  DWORD got = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
       got != bytes.size())) {
    error = u"cannot read the exclusions file " + path;
    return false;
  }
  return true;
}

std::u16string Number(unsigned long long value) { return ToUtf16(std::to_wstring(value)); }

}  // namespace

std::u16string ApplyAdministration(const UnattendedOptions& options, bool diagnostic) {
  const AdministrationPolicy policy = ReadPolicy();

  const ServiceChoice service = ChooseLookupService(options.service, policy);
  if (!service.error.empty()) return service.error;
  if (service.address) UseLookupService(service.address->host, service.address->port);
  if (diagnostic) {
    const LookupServiceAddress& used = LookupService();
    const char16_t* from = service.source == ServiceSource::kCommandLine ? u"the command line"
                           : service.source == ServiceSource::kPolicy    ? u"the policy"
                                                                         : u"built in";
    WriteDiagnosticLine(u"lookup service: " + ServiceAddressText(used.host, used.port) + u" (" +
                        from + u")");
  }

  std::vector<ExclusionRule> rules;
  ExclusionError error;
  if (policy.exclusions.wrongType) {
    return u"the policy value Exclusions must be a multi-string (REG_MULTI_SZ)";
  }
  if (policy.exclusions.data &&
      !ParseExclusionLines(*policy.exclusions.data, EnvironmentValue, rules, error)) {
    return u"the policy value Exclusions, entry " + Number(error.line) + u": " + error.reason;
  }
  for (const std::u16string& path : options.exclusionFiles) {
    std::string bytes;
    std::u16string readError;
    if (!ReadExclusionFile(path, bytes, readError)) return readError;
    if (!ParseExclusionFile(bytes, EnvironmentValue, rules, error)) {
      return path + u", line " + Number(error.line) + u": " + error.reason;
    }
  }
  if (diagnostic) WriteDiagnosticCount(u"exclusion rules: ", rules.size());
  SharedDetectionList().SetExclusions(ExclusionSet(std::move(rules)));
  return {};
}

}  // namespace velmora
