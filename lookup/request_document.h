// The lookup request document: everything the lookup service learns about a scan, as one
// UTF-16 little-endian text without byte-order mark or terminator, and its zlib stream.
//
// Layout: the general section (each line followed by an empty line), one trace section per
// location of every trace detection, the file sections text of the report phase, and a
// final line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "detection/detection_list.h"

namespace velmora {

struct RequestGeneral {
  std::uint32_t elapsedSeconds = 0;  // time=: start of the scan to the end of the report pass
  std::uint32_t osMajor = 0;         // os=major.minor
  std::uint32_t osMinor = 0;
  std::u16string_view languageTag;     // langid=, may be empty
  std::u16string_view refer;           // refer=, may be empty
  std::uint32_t fileSectionCount = 0;  // num=
  std::uint32_t traceObjectCount = 0;  // traces=: objects found by the trace phase
};

// Builds the whole document into `document` (replacing what it held): the trace sections
// come from the first `traceDetectionCount` entries of `detections`, every location of each
// in order, numbered [t1], [t2] ... across all of them. `sectionsText` is appended as it is.
// The text is sized once, before it is written.
void BuildRequestDocument(const RequestGeneral& general, const std::vector<Detection>& detections,
                          std::uint32_t traceDetectionCount, std::u16string_view sectionsText,
                          std::u16string& document);

// The document's bytes as they are sent and written to "request.txt": UTF-16 little-endian.
// Both builds run on little-endian machines, so the text in memory is already that.
inline const std::uint8_t* DocumentBytes(const std::u16string& document) {
  return reinterpret_cast<const std::uint8_t*>(document.data());
}
inline std::size_t DocumentSize(const std::u16string& document) {
  return document.size() * sizeof(char16_t);
}

struct CompressedDocument {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// zlib compress at the default level into a buffer of compressBound(size) bytes, so that an
// incompressible document fits too. False (and `out` untouched) when memory runs out or zlib
// reports any other failure.
bool CompressRequestDocument(const std::uint8_t* bytes, std::size_t size, CompressedDocument& out);

}  // namespace velmora
