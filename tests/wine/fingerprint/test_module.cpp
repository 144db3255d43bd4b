// A DLL for the fingerprint tests: it does nothing, and each build of it differs by its
// number (and its version resource), so that every copy has digests of its own.
#include <windows.h>

extern "C" __declspec(dllexport) int VelmoraTestModuleNumber() { return VELMORA_MODULE_NUMBER; }
