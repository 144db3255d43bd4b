// The switches for a scan without a window, as administrators' scripts and remote tools
// pass them: they start with "/", and a value follows "=", quoted when it holds spaces.
//
//   /scan                 the whole scan without a window or a prompt
//   /clean                also remove what was found (implies /scan)
//   /restorepoint         with /clean: make a restore point first, without asking
//   /log=<path>           write the scan log there
//   /report=<path>        write the JSON report there
//   /quiet                print nothing
//   /service=<host>[:<port>]  ask this lookup service instead of the built-in one
//   /quarantine           list what the cleanings saved, and do nothing else
//   /restore=<id>|all     put back a run's or an item's saved objects, or all of them
//   /force                with /restore: write over a file, key or value that is there again
//   /exclude=<file>       never clean what the rules in this file name (may be repeated)
//
// /service and /exclude serve the window too.
// Everything else on the command line (the "-l=" and "-d" options) is left for the
// interface's own reader, which never sees the switches, nor the blanks before them: a path
// such as C:\data\x.log would otherwise read to it as the option "\d", and "-l=DEU /scan" as
// the language "DEU " (the reader takes up to five characters after "-l=").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct ServiceAddress {
  std::u16string host;
  std::uint16_t port = 80;
};

struct UnattendedOptions {
  bool scan = false;
  bool clean = false;
  bool restorePoint = false;
  bool quiet = false;
  bool listQuarantine = false;
  bool force = false;
  std::optional<std::u16string> restore;
  std::optional<std::u16string> logPath;
  std::optional<std::u16string> reportPath;
  std::optional<ServiceAddress> service;
  std::vector<std::u16string> exclusionFiles;  // in the order given
};

// /quarantine or /restore: a command of its own, without a scan or a window.
inline bool IsQuarantineCommand(const UnattendedOptions& options) {
  return options.listQuarantine || options.restore.has_value();
}

struct ParsedCommandLine {
  UnattendedOptions options;
  std::u16string rest;   // the command line without the switches, for the option reader
  std::u16string error;  // empty when every switch was understood
  // The error is in the value of a setting the window uses too (/service=), so the window
  // shows it in its error box rather than only on a console nobody may see.
  bool settingError = false;
};

ParsedCommandLine ParseUnattendedCommandLine(std::u16string_view commandLine);

// "host" or "host:port"; a host of letters, digits, "." and "-", a port from 1 to 65535.
std::optional<ServiceAddress> ParseServiceAddress(std::u16string_view text);

}  // namespace velmora
