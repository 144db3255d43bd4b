// The start-up's talk with the lookup service: the version check with its connection prompt
// before the window exists, and the update prompt once it shows. Also the connection prompt
// that the scan's lookup shares.
#pragma once

#include <windows.h>

namespace velmora {

// The connection prompt: connection/Line1, an empty line and connection/Line2, captioned
// connection/Title, OK and Cancel, owned by `owner` (null: no owner). True for OK.
bool AskToRetryConnection(HWND owner);

// Start-up steps after the string tables: Windows Sockets start, then the version check,
// asking without owner while the service cannot be reached. False when the user cancelled:
// Windows Sockets is cleaned up again and the program ends with exit code 0.
bool CheckVersionAtStartUp();

// The same without anybody to ask (a scan without a window): one attempt; when the service
// cannot be reached the check is skipped, with a line on the standard output stream.
void CheckVersionUnattended();

// Whether the version check reported a build strictly later than the skin's LastUpdate.
bool IsNewerVersionOffered();

// After the main window shows (`mainWindow` null until the program has one): when the
// service's build stamp is strictly later than the skin's LastUpdate, the update prompt,
// owned by the window. Yes opens the download link and sends WM_CLOSE to the window; the
// result is then true and the program ends without scanning.
bool OfferUpdateIfNewer(HWND mainWindow);

}  // namespace velmora
