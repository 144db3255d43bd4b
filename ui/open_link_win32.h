// Opening web pages in the user's browser, and the links the window's controls open.
#pragma once

#include <string_view>

namespace velmora {

// ShellExecuteW "open" on the address; one retry when the shell reports failure. Nothing is
// reported either way.
void OpenLink(std::u16string_view address);

// Opens a written file with the program the system gives ".log" files, whatever the name the
// user typed ends in (a log saved as "x.cmd" is shown, not run); one retry, nothing reported.
void OpenLogFile(std::u16string_view path);

// A page of the redirect service ("help", "home", "license", "download_lorvex" ...) in the
// link language, with the partner reference.
void OpenPageLink(std::u16string_view target);
// An order page ("order", "order2", "order3"); its suffix says whether anything was found.
void OpenOrderLink(std::u16string_view target);

}  // namespace velmora
