// The two exchanges with the lookup service over raw Windows Sockets, IPv4 only: the version
// check at start-up and the upload of the compressed request document at the end of a scan.
// Each opens its own connection and closes it before returning; neither cleans up Windows
// Sockets, so a retry after a failure can succeed once the service is back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lookup/lookup_answer.h"
#include "lookup/service_address_win32.h"

namespace velmora {

// WSAStartup for version 2.2; on failure "failed" goes to the standard output stream and the
// caller goes on (the exchanges then fail to connect). Every call needs its WSACleanup.
void StartNetwork();
// WSACleanup, one for every StartNetwork.
void EndNetwork();

// Sends the version request and reads the one answer chunk (at most 1024 bytes). True when
// a connection was made and the request sent, whatever the answer; the stamp is set only
// from a well-formed answer. False: no connection.
bool CheckServiceVersion(const LookupServiceAddress& service, ServiceVersionStamp& stamp);

enum class UploadResult {
  kNoConnection,  // nothing was sent
  kCutOff,        // sent, but the answer did not complete (closed, silent, too large)
  kComplete,      // the whole announced answer arrived and was scanned
};

// Posts the compressed document as a multipart form and reads the answer into `answer`
// (started afresh for this connection), findings going to `sink`.
UploadResult UploadLookupRequest(const LookupServiceAddress& service, const std::uint8_t* bytes,
                                 std::size_t size, AnswerAccumulator& answer,
                                 TraceTextDecoder& decoder, LookupFindingSink& sink);

}  // namespace velmora
