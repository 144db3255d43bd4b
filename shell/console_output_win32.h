// Where an unattended scan's lines go. The program is a windowed one, so Windows gives it no
// console of its own: the lines go to a standard output the parent handed over (a script's
// redirection, a remote tool's pipe, or the terminal when Wine runs it from a shell), or else
// to the console of the parent (a command prompt), attached for this. With neither, nothing
// is printed.
#pragma once

namespace velmora {

// Called once, before the first line. `quiet`: everything the program would print, its
// diagnostic lines too, goes nowhere.
void OpenUnattendedConsole(bool quiet);

}  // namespace velmora
