// The administrator's settings applied at start-up, before the version check and before
// anything is scanned: the lookup service of this run and the exclusion rules.
#pragma once

#include <string>

#include "shell/unattended_options.h"

namespace velmora {

// Reads the machine policy and the exclusion files of the command line, picks the lookup
// service and hands the rules to the detection list. `diagnostic` (-d): the service in use
// and the number of rules go to the diagnostic output. Returns the first error (a malformed
// policy value, a file that cannot be read, a rule that does not parse), or an empty text.
std::u16string ApplyAdministration(const UnattendedOptions& options, bool diagnostic);

}  // namespace velmora
