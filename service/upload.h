// From the body of a lookup upload to the files to look up: the multipart form, the zlib
// stream, the UTF-16 document and its file sections. Everything is checked before anything
// is looked up or counted, so bad input costs no database write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

struct UploadLimits {
  std::size_t maxDocumentBytes = std::size_t{256} << 20;  // the inflated document
  std::size_t maxSections = 20000;                        // trace and file sections
};

// One file section, with what the service uses of it.
struct FileQuery {
  std::uint32_t number = 0;
  std::string md5;   // normalized; empty when sig2 is missing or not an MD5
  std::string sha1;  // normalized; empty when sig8 is missing or not a SHA-1
  std::int64_t size = 0;
  std::string company;  // UTF-8, at most kMaxStoredText bytes
  std::string product;
  std::string version;
  std::string signer;      // certcompany
  bool ambiguous = false;  // its number heads more than one section
};

// Each text of a file is kept to this many bytes: four of them make at most 512 bytes per
// unknown file, in memory until the flush and in its row.
inline constexpr std::size_t kMaxStoredText = 128;

struct ParsedUpload {
  std::vector<FileQuery> files;  // in document order
  std::size_t sections = 0;      // trace and file sections
  std::size_t ambiguousSections = 0;
  std::size_t strayLines = 0;
  std::size_t documentBytes = 0;
};

struct UploadError {
  int status = 0;            // 400 or 413; 0 when there is none
  std::string reason;        // one line for the client
  std::string_view counter;  // the metrics label
};

// False with `error` set when the body is refused (then `upload` holds no files). `upload`
// may be one that an earlier call filled: its files' buffers are reused, so that a thread
// that keeps one costs no allocation per file.
bool ParseUpload(std::string_view contentType, std::string_view body, const UploadLimits& limits,
                 ParsedUpload& upload, UploadError& error);

// UTF-16 to UTF-8 for storage: unpaired surrogates and NULs become U+FFFD, other control
// characters are kept out, and the text is cut at a character boundary to `maxBytes`.
std::string StorableText(std::u16string_view text, std::size_t maxBytes);

}  // namespace velmora::service
