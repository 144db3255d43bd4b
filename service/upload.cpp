#include "service/upload.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "lookup/request_reader.h"

namespace velmora::service {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the document is UTF-16 little-endian and is read in place");

constexpr std::string_view kFilePartName = "SignaturesFile";

constexpr std::u16string_view kSig2 = u"sig2";
constexpr std::u16string_view kSig8 = u"sig8";
constexpr std::u16string_view kSize = u"size";
constexpr std::u16string_view kCompany = u"company";
constexpr std::u16string_view kProduct = u"product";
constexpr std::u16string_view kVersion = u"version";
constexpr std::u16string_view kCertCompany = u"certcompany";

bool Refuse(UploadError& error, int status, std::string reason, std::string_view counter) {
  error.status = status;
  error.reason = std::move(reason);
  error.counter = counter;
  return false;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The boundary parameter of a multipart/form-data content type, quotes removed.
bool FindBoundary(std::string_view contentType, std::string& boundary) {
  const std::string lower = Lower(contentType);
  if (!lower.starts_with("multipart/form-data")) return false;
  const std::size_t at = lower.find("boundary=");
  if (at == std::string::npos) return false;
  std::string_view value = contentType.substr(at + 9);
  if (!value.empty() && value.front() == '"') {
    const std::size_t close = value.find('"', 1);
    if (close == std::string_view::npos) return false;
    value = value.substr(1, close - 1);
  } else {
    value = value.substr(0, value.find_first_of("; \t"));
  }
  if (value.empty() || value.size() > 70) return false;
  boundary = value;
  return true;
}

// The content of the form part named SignaturesFile.
bool FindFilePart(std::string_view body, std::string_view boundary, std::string_view& content,
                  UploadError& error) {
  const std::string delimiter = "--" + std::string(boundary);
  std::size_t at = 0;
  if (!body.starts_with(delimiter)) {
    at = body.find("\r\n" + delimiter);
    if (at == std::string_view::npos) {
      return Refuse(error, 400, "multipart body without its boundary", "bad_multipart");
    }
    at += 2;
  }
  const std::string next = "\r\n" + delimiter;
  for (;;) {
    at += delimiter.size();
    if (body.substr(at, 2) == "--") {
      return Refuse(error, 400, "multipart body without a SignaturesFile part", "bad_multipart");
    }
    if (body.substr(at, 2) != "\r\n") {
      return Refuse(error, 400, "truncated multipart body", "truncated_multipart");
    }
    at += 2;
    const std::size_t headersEnd = body.find("\r\n\r\n", at);
    if (headersEnd == std::string_view::npos) {
      return Refuse(error, 400, "truncated multipart body", "truncated_multipart");
    }
    const std::string headers = Lower(body.substr(at, headersEnd - at));
    const std::size_t start = headersEnd + 4;
    const std::size_t end = body.find(next, start);
    if (end == std::string_view::npos) {
      return Refuse(error, 400, "truncated multipart body", "truncated_multipart");
    }
    const std::string wanted = "name=\"" + Lower(kFilePartName) + "\"";
    std::size_t name = headers.find(wanted);
    // "filename=" also ends in name=: the match must start a parameter.
    while (name != std::string::npos && name > 0 && headers[name - 1] != ' ' &&
           headers[name - 1] != ';') {
      name = headers.find(wanted, name + 1);
    }
    if (name != std::string::npos) {
      content = body.substr(start, end - start);
      // The closing delimiter must have arrived too, or the body was cut.
      const std::string_view rest = body.substr(end + next.size());
      if (!rest.starts_with("--") && !rest.starts_with("\r\n")) {
        return Refuse(error, 400, "truncated multipart body", "truncated_multipart");
      }
      return true;
    }
    at = end + 2;
  }
}

// Inflates one zlib stream into `document` (a buffer kept per thread, see ParseUpload) with
// libdeflate, which inflates whole buffers about three times as fast as zlib's stream: it is
// given room for a typical ratio, or what the buffer already has, and twice that until the
// stream fits or the room reaches the limit. A stream that inflates a thousandfold therefore
// costs about twice the limit in work and the limit in memory, never more.
bool Inflate(std::string_view compressed, std::size_t limit, std::string& document,
             UploadError& error) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return Refuse(error, 503, "out of memory", "out_of_memory");
  std::size_t room =
      std::min(std::max({document.capacity(), compressed.size() * 8, std::size_t{1} << 16}), limit);
  for (;;) {
    document.resize(room);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(decompressor.get(), compressed.data(), compressed.size(),
                                      document.data(), room, &consumed, &produced);
    if (result == LIBDEFLATE_SUCCESS) {
      document.resize(produced);
      if (consumed != compressed.size()) {
        return Refuse(error, 400, "bytes after the zlib stream", "bad_zlib");
      }
      return true;
    }
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE) {
      return Refuse(error, 400, "file part is not a complete zlib stream", "bad_zlib");
    }
    if (room >= limit) {
      return Refuse(error, 413,
                    "document inflates beyond the limit of " + std::to_string(limit) + " bytes",
                    "inflate_limit");
    }
    room = room > limit / 2 ? limit : room * 2;
  }
}

std::int64_t ParseSize(std::u16string_view text) {
  bool negative = false;
  if (!text.empty() && text[0] == u'-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 18) return 0;
  std::int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + (c - u'0');
  }
  // "%d" of the low 32 bits: a file of 2 GiB or more shows as negative.
  if (negative) value = -value;
  return value;
}

// The stored form of each ASCII unit as a hexadecimal digit (lower case), 0 for a unit that
// is none.
constexpr std::array<char, 128> kHexDigits = [] {
  std::array<char, 128> digits{};
  for (char c = '0'; c <= '9'; ++c) digits[static_cast<std::size_t>(c)] = c;
  for (char c = 'a'; c <= 'f'; ++c) {
    digits[static_cast<std::size_t>(c)] = c;
    digits[static_cast<std::size_t>(c - 'a' + 'A')] = c;
  }
  return digits;
}();

// A digest value in the stored form (hashes.h) straight from the UTF-16 text, into `hash`
// (empty when the text is not one). Without a branch per digit: digits and letters of a hash
// come in no order a branch could learn.
void DigestInto(std::u16string_view text, std::size_t digits, std::string& hash) {
  if (text.size() != digits) {
    hash.clear();
    return;
  }
  hash.resize(digits);
  unsigned bad = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char16_t c = text[i];
    const char digit = kHexDigits[c & 0x7F];
    bad |= static_cast<unsigned>(c >> 7) | static_cast<unsigned>(digit == 0);
    hash[i] = digit;
  }
  if (bad != 0) hash.clear();
}

// StorableText into `out`, whose buffer is reused.
void StorableTextInto(std::u16string_view text, std::size_t maxBytes, std::string& out) {
  // Most texts are printable ASCII, one byte each: copied as they are, up to the first unit
  // that needs more thought.
  std::size_t ascii = 0;
  const std::size_t plain = std::min(text.size(), maxBytes);
  while (ascii < plain && text[ascii] >= 0x20 && text[ascii] < 0x7F) ++ascii;
  out.resize(ascii);
  for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(text[i]);
  if (ascii == text.size() || ascii == maxBytes) return;
  for (std::size_t i = ascii; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if ((code >= 0xD800 && code <= 0xDFFF) || code == 0) {
      code = 0xFFFD;
    } else if (code < 0x20 || code == 0x7F) {
      code = u' ';  // line breaks and tabs of a version string
    }
    char units[4];
    std::size_t count;
    if (code < 0x80) {
      units[0] = static_cast<char>(code);
      count = 1;
    } else if (code < 0x800) {
      units[0] = static_cast<char>(0xC0 | (code >> 6));
      units[1] = static_cast<char>(0x80 | (code & 0x3F));
      count = 2;
    } else if (code < 0x10000) {
      units[0] = static_cast<char>(0xE0 | (code >> 12));
      units[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      units[2] = static_cast<char>(0x80 | (code & 0x3F));
      count = 3;
    } else {
      units[0] = static_cast<char>(0xF0 | (code >> 18));
      units[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      units[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      units[3] = static_cast<char>(0x80 | (code & 0x3F));
      count = 4;
    }
    if (out.size() + count > maxBytes) break;
    out.append(units, count);
  }
}

}  // namespace

std::string StorableText(std::u16string_view text, std::size_t maxBytes) {
  std::string out;
  StorableTextInto(text, maxBytes, out);
  return out;
}

namespace {

bool ParseInto(std::string_view contentType, std::string_view body, const UploadLimits& limits,
               ParsedUpload& upload, UploadError& error) {
  // The files are filled in place: their texts' buffers from an earlier upload are reused.
  upload.sections = 0;
  upload.ambiguousSections = 0;
  upload.strayLines = 0;
  upload.documentBytes = 0;
  std::string boundary;
  if (!FindBoundary(contentType, boundary)) {
    return Refuse(error, 400, "content type is not multipart/form-data with a boundary",
                  "bad_multipart");
  }
  std::string_view compressed;
  if (!FindFilePart(body, boundary, compressed, error)) return false;
  // The inflated text is kept per thread from upload to upload, so that an ordinary document
  // costs no fresh pages; one that needed more than a few megabytes gives its room back.
  thread_local std::string bytes;
  struct Trim {
    ~Trim() {
      if (bytes.capacity() > (std::size_t{8} << 20)) std::string().swap(bytes);
    }
  } trim;
  if (!Inflate(compressed, limits.maxDocumentBytes, bytes, error)) return false;
  upload.documentBytes = bytes.size();
  if (bytes.size() % 2 != 0) {
    return Refuse(error, 400, "document is not UTF-16 (odd byte count)", "not_utf16");
  }
  const std::u16string_view text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  const RequestReadResult read = ReadRequestDocument(text, limits.maxSections);
  switch (read.error) {
    case RequestReadError::kNone:
      break;
    case RequestReadError::kNotRequestDocument:
      return Refuse(error, 400, "document is not a lookup request (no [General] line first)",
                    "not_document");
    case RequestReadError::kTooManySections:
      return Refuse(error, 413,
                    "document has more than " + std::to_string(limits.maxSections) + " sections",
                    "too_many_sections");
    case RequestReadError::kOutOfMemory:
      return Refuse(error, 503, "out of memory", "out_of_memory");
  }
  const RequestDocument& doc = read.document;
  upload.sections = doc.Traces().size() + doc.Files().size();
  upload.strayLines = doc.StrayLineCount();

  // A value with a line break can forge a header: a number that heads two sections cannot
  // say which file a finding is for, so it gets none.
  std::vector<std::uint32_t> numbers;
  numbers.reserve(doc.Files().size());
  for (const RequestSection& section : doc.Files()) numbers.push_back(section.number);
  std::sort(numbers.begin(), numbers.end());
  auto heads = [&](std::uint32_t number) {
    const auto range = std::equal_range(numbers.begin(), numbers.end(), number);
    return static_cast<std::size_t>(range.second - range.first);
  };
  upload.files.resize(doc.Files().size());
  for (std::size_t i = 0; i < doc.Files().size(); ++i) {
    const RequestSection& section = doc.Files()[i];
    FileQuery& file = upload.files[i];
    file.number = section.number;
    file.ambiguous = heads(section.number) > 1;
    if (file.ambiguous) ++upload.ambiguousSections;
    file.md5.clear();
    file.sha1.clear();
    file.size = 0;
    file.company.clear();
    file.product.clear();
    file.version.clear();
    file.signer.clear();
    // One pass over the pairs; each key at its first occurrence, as the reader keeps them.
    // The keys are views of known length: a comparison with a bare literal would measure the
    // literal first, for every pair.
    for (const RequestValue& pair : section.values) {
      if (pair.key == kSig2) {
        DigestInto(pair.value, 32, file.md5);
      } else if (pair.key == kSig8) {
        DigestInto(pair.value, 40, file.sha1);
      } else if (pair.key == kSize) {
        file.size = ParseSize(pair.value);
      } else if (pair.key == kCompany) {
        StorableTextInto(pair.value, kMaxStoredText, file.company);
      } else if (pair.key == kProduct) {
        StorableTextInto(pair.value, kMaxStoredText, file.product);
      } else if (pair.key == kVersion) {
        StorableTextInto(pair.value, kMaxStoredText, file.version);
      } else if (pair.key == kCertCompany) {
        StorableTextInto(pair.value, kMaxStoredText, file.signer);
      }
    }
  }
  return true;
}

}  // namespace

bool ParseUpload(std::string_view contentType, std::string_view body, const UploadLimits& limits,
                 ParsedUpload& upload, UploadError& error) {
  if (ParseInto(contentType, body, limits, upload, error)) return true;
  upload.files.clear();
  return false;
}

}  // namespace velmora::service
