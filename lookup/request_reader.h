// Reading a lookup request document: the UTF-16 text the scanner uploads, with a general
// section, one "[tK]" section per trace location and one "[N]" section per module file.
//
// Values are written unescaped, so a version string with a line break becomes lines of its
// own, and those lines may look like keys or headers. The reader therefore takes a key at its
// first occurrence in a section only: the digests come before every version string, so a
// forged "sig8=" can never replace the real one. Lines that are neither a header nor a
// key=value pair are passed over (and counted), never an error, because the scanner itself
// writes them for such strings.
//
// The document keeps views into the text it was read from: the text must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace velmora {

struct RequestValue {
  std::u16string_view key;
  std::u16string_view value;
};

enum class RequestSectionKind : std::uint8_t { kGeneral, kTrace, kFile };

struct RequestSection {
  RequestSectionKind kind = RequestSectionKind::kGeneral;
  std::uint32_t number = 0;              // k of "[tK]" or N of "[N]"; 0 for the general section
  std::span<const RequestValue> values;  // first occurrence of each key, in document order

  // The value of the key's first occurrence; nothing when the section lacks the key.
  std::optional<std::u16string_view> Find(std::u16string_view key) const;
};

class RequestDocument {
 public:
  const RequestSection& General() const { return general_; }
  // Trace and file sections in document order. A number may repeat (a header forged by a
  // value): each occurrence is a section of its own, and the caller decides what it means.
  std::span<const RequestSection> Traces() const { return {sections_.get(), traceCount_}; }
  std::span<const RequestSection> Files() const {
    return {sections_.get() + traceCount_, fileCount_};
  }
  // Lines passed over: neither a header nor key=value, or inside a repeated "[General]".
  std::size_t StrayLineCount() const { return strayLines_; }

 private:
  friend struct RequestDocumentReader;
  RequestSection general_;
  std::unique_ptr<RequestSection[]> sections_;  // traces first, then files
  std::unique_ptr<RequestValue[]> values_;      // the pairs every section's span points into
  std::size_t traceCount_ = 0;
  std::size_t fileCount_ = 0;
  std::size_t strayLines_ = 0;
};

enum class RequestReadError : std::uint8_t {
  kNone,
  kNotRequestDocument,  // the text does not begin with the "[General]" line
  kTooManySections,     // more trace and file sections than the caller allows
  kOutOfMemory,
};

// A short English reason for logs and error answers ("" for kNone).
std::string_view RequestReadErrorText(RequestReadError error);

struct RequestReadResult {
  RequestReadError error = RequestReadError::kNone;
  RequestDocument document;  // empty unless error is kNone
};

inline constexpr std::size_t kNoSectionLimit = std::numeric_limits<std::size_t>::max();

// Lines end at CR LF only; a lone CR or LF is part of a value. The section limit is checked
// before anything is allocated, so a document of a hundred thousand sections costs one pass
// when the caller allows fewer.
RequestReadResult ReadRequestDocument(std::u16string_view text,
                                      std::size_t maxSections = kNoSectionLimit);

}  // namespace velmora
