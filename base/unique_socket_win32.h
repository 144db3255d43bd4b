// The owner of a Windows Sockets handle, kept apart from the other handle owners because the
// socket header must come before windows.h wherever it is included.
#pragma once

#include <winsock2.h>

#include "base/unique_handle_win32.h"

namespace velmora {

struct SocketTraits {
  using Handle = SOCKET;
  static Handle Invalid() { return INVALID_SOCKET; }
  static void Close(Handle socket) { ::closesocket(socket); }
};

// Sockets: socket() fails with INVALID_SOCKET.
using UniqueSocket = UniqueWin32<SocketTraits>;

}  // namespace velmora
