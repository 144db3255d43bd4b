// The HTTP client on raw sockets.
#include "lookup/lookup_client_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

#include "base/diagnostics_win32.h"
#include "base/unique_socket_win32.h"

namespace velmora {

namespace {

struct AddressListTraits {
  using Handle = ADDRINFOW*;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle list) { ::FreeAddrInfoW(list); }
};
using UniqueAddressList = UniqueWin32<AddressListTraits>;

struct Connection {
  UniqueAddressList addresses;
  UniqueSocket socket;
};

// The Host header's text: the name as sent on the wire, with the port when it is not 80.
std::string HostHeaderValue(const LookupServiceAddress& service) {
  std::string host;
  for (const char16_t* c = service.host; *c != 0; ++c)
    host += *c < 0x80 ? static_cast<char>(*c) : '?';
  const std::u16string_view port(service.port);
  if (port != u"80") {
    host += ':';
    for (char16_t c : port) host += static_cast<char>(c);
  }
  return host;
}

// socket, getaddrinfo (IPv4, TCP), connect to the first address only. An empty socket: no
// connection. Sending and receiving give up after the silence time, so that a peer that
// stops talking cannot hold the caller for ever.
Connection Connect(const LookupServiceAddress& service) {
  Connection connection;
  UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!socket) {
    WriteDiagnosticCount(u"error: ", static_cast<unsigned>(WSAGetLastError()));
    return connection;
  }
  ADDRINFOW hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  if (GetAddrInfoW(reinterpret_cast<const wchar_t*>(service.host),
                   reinterpret_cast<const wchar_t*>(service.port), &hints,
                   connection.addresses.Receive()) != 0 ||
      !connection.addresses) {
    return connection;
  }
  const ADDRINFOW* first = connection.addresses.Get();
  if (::connect(socket.Get(), first->ai_addr, static_cast<int>(first->ai_addrlen)) != 0)
    return connection;
  const DWORD silence = service.silenceMilliseconds;
  setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&silence),
             sizeof silence);
  setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&silence),
             sizeof silence);
  connection.socket = std::move(socket);
  return connection;
}

// One send per call, as the request is laid out; a short send is continued, a failed one
// ends the request (the answer then does not complete).
bool SendAll(SOCKET socket, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    const int sent = ::send(socket, bytes, chunk, 0);
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool SendText(SOCKET socket, std::string_view text) {
  return SendAll(socket, text.data(), text.size());
}

}  // namespace

void StartNetwork() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) WriteDiagnosticLine(u"failed");
}

void EndNetwork() { WSACleanup(); }

bool CheckServiceVersion(const LookupServiceAddress& service, ServiceVersionStamp& stamp) {
  Connection connection = Connect(service);
  if (!connection.socket) return false;
  SendText(connection.socket.Get(), VersionRequest(HostHeaderValue(service)));
  // One receive: what does not arrive in it is not waited for.
  char answer[1024] = {};
  const int received = ::recv(connection.socket.Get(), answer, sizeof answer, 0);
  if (received > 0) {
    ParseVersionAnswer(reinterpret_cast<const std::uint8_t*>(answer),
                       static_cast<std::size_t>(received), stamp);
  }
  return true;
}

UploadResult UploadLookupRequest(const LookupServiceAddress& service, const std::uint8_t* bytes,
                                 std::size_t size, AnswerAccumulator& answer,
                                 TraceTextDecoder& decoder, LookupFindingSink& sink) {
  Connection connection = Connect(service);
  if (!connection.socket) return UploadResult::kNoConnection;
  const SOCKET socket = connection.socket.Get();
  bool sent = true;
  for (const std::string& line : LookupRequestHead(HostHeaderValue(service), size))
    sent = sent && SendText(socket, line);
  sent = sent && SendText(socket, kLookupPartHeader);
  sent = sent && SendAll(socket, bytes, size);
  sent = sent && SendText(socket, kLookupClosingDelimiter);
  if (!sent) return UploadResult::kCutOff;

  answer.StartAnswer();
  char chunk[4096] = {};
  for (;;) {
    // Zero: the service closed; an error: it failed or stayed silent past the limit.
    const int received = ::recv(socket, chunk, 1024, 0);
    if (received <= 0) return UploadResult::kCutOff;
    const AnswerState state = answer.Receive(reinterpret_cast<const std::uint8_t*>(chunk),
                                             static_cast<std::size_t>(received), decoder, sink);
    if (state == AnswerState::kComplete) return UploadResult::kComplete;
    if (state == AnswerState::kCutOff) return UploadResult::kCutOff;
  }
}

}  // namespace velmora
