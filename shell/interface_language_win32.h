// The interface language of this program run, chosen once at start from the user's default
// language and the command line.
#pragma once

#include "shell/language.h"

namespace velmora {

// Set by SetUpInterfaceLanguage, constant afterwards, read from any thread.
const InterfaceLanguage& SharedInterfaceLanguage();

// Start-up: clears the diagnostic switch, takes GetUserDefaultLangID as the interface
// language and derives the tag from it, then reads the command line of the entry (without
// the program name). Called once, before the string tables are loaded.
void SetUpInterfaceLanguage(const wchar_t* commandLine);

}  // namespace velmora
