// "/quarantine" and "/restore=": the quarantine's listing and restore from the command line.
#pragma once

#include "shell/unattended_options.h"

namespace velmora {

// Returns the exit code: 0 when everything was listed or put back, 2 when something was not
// (a file, key or value there again without /force, a damaged copy or manifest, an unknown
// id).
int RunQuarantineCommand(const UnattendedOptions& options);

}  // namespace velmora
