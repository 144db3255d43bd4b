#include "shell/administration.h"

namespace velmora {

ServiceChoice ChooseLookupService(const std::optional<ServiceAddress>& commandLine,
                                  const AdministrationPolicy& policy) {
  ServiceChoice choice;
  if (commandLine) {
    choice.source = ServiceSource::kCommandLine;
    choice.address = commandLine;
    return choice;
  }
  if (policy.lookupService.wrongType) {
    choice.error = u"the policy value LookupService must be a string (REG_SZ)";
    return choice;
  }
  if (policy.lookupService.data) {
    choice.source = ServiceSource::kPolicy;
    choice.address = ParseServiceAddress(*policy.lookupService.data);
    if (!choice.address) {
      choice.error = u"the policy value LookupService is not <host>[:<port>]: \"" +
                     *policy.lookupService.data + u"\"";
    }
  }
  return choice;
}

std::vector<std::u16string> SplitMultiString(std::u16string_view data) {
  std::vector<std::u16string> strings;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find(u'\0', start);
    if (end == std::u16string_view::npos) end = data.size();
    if (end == start) break;  // the empty string that ends the list
    strings.emplace_back(data.substr(start, end - start));
    start = end + 1;
  }
  return strings;
}

std::u16string ServiceAddressText(std::u16string_view host, std::u16string_view port) {
  return std::u16string(host) + u":" + std::u16string(port);
}

}  // namespace velmora
