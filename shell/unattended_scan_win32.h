// The scan without a window, for administrators' scripts and remote tools: the whole scan,
// the optional cleaning, the JSON report and the log, one line per phase and a summary on
// the console, and an exit code that says what was found.
#pragma once

#include <cstdint>

#include "shell/unattended_options.h"

namespace velmora {

// The exit codes of an unattended run.
enum class UnattendedExit : int {
  kNothingFound = 0,
  kFoundAndLeft = 1,     // something was found and at least one location is still there
  kError = 2,            // the lookup failed, the report or log could not be written, bad switches
  kFoundAndRemoved = 3,  // everything found was removed or is deleted at the next start
};

// Runs after the start-up steps that the scan needs (string tables, skin configuration);
// prints to the console that OpenUnattendedConsole prepared. Returns the exit code.
int RunUnattendedScan(const UnattendedOptions& options);

}  // namespace velmora
