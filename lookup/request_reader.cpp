// Two passes over the lines: the first counts the sections (and checks the section limit)
// and bounds the pairs, so that the second can fill arrays allocated once.
#include "lookup/request_reader.h"

#include <bit>
#include <cstring>
#include <new>

namespace velmora {

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";
constexpr std::u16string_view kGeneralHeader = u"[General]";

enum class LineKind : std::uint8_t { kEmpty, kGeneral, kTrace, kFile, kKey, kStray };

struct Line {
  LineKind kind = LineKind::kEmpty;
  std::uint32_t number = 0;  // kTrace, kFile
  std::u16string_view key;   // kKey
  std::u16string_view value;
};

// A section number as "%d" writes it for a count from 0: digits only, no sign, no leading
// zero, at most 2^32 - 1. Anything else is not a header.
bool ParseSectionNumber(std::u16string_view digits, std::uint32_t& number) {
  if (digits.empty() || digits.size() > 10) return false;
  if (digits[0] == u'0' && digits.size() > 1) return false;
  std::uint64_t value = 0;
  for (char16_t unit : digits) {
    if (unit < u'0' || unit > u'9') return false;
    value = value * 10 + static_cast<std::uint64_t>(unit - u'0');
  }
  if (value > std::numeric_limits<std::uint32_t>::max()) return false;
  number = static_cast<std::uint32_t>(value);
  return true;
}

Line Classify(std::u16string_view text) {
  Line line;
  if (text.empty()) return line;
  if (text.front() == u'[' && text.back() == u']' && text.size() >= 2) {
    const std::u16string_view inside = text.substr(1, text.size() - 2);
    if (text == kGeneralHeader) {
      line.kind = LineKind::kGeneral;
      return line;
    }
    if (!inside.empty() && inside[0] == u't' && ParseSectionNumber(inside.substr(1), line.number)) {
      line.kind = LineKind::kTrace;
      return line;
    }
    if (ParseSectionNumber(inside, line.number)) {
      line.kind = LineKind::kFile;
      return line;
    }
  }
  const std::size_t equals = text.find(u'=');
  if (equals == std::u16string_view::npos || equals == 0) {
    line.kind = LineKind::kStray;
    return line;
  }
  line.kind = LineKind::kKey;
  line.key = text.substr(0, equals);
  line.value = text.substr(equals + 1);
  return line;
}

// The first CR LF at or after `from`, or npos. Four units are tested for a CR at once (the
// "has a zero lane" test on the word XOR four CRs; its lowest flagged lane is exact, and the
// lowest lane is the first unit on a little-endian machine): lines are tens of units long,
// and the scan over them is most of the reader's time.
std::size_t FindLineEnd(std::u16string_view text, std::size_t from) {
  constexpr std::uint64_t kLanes = 0x0001000100010001ull;
  constexpr std::uint64_t kLaneHighBits = 0x8000800080008000ull;
  constexpr std::uint64_t kCarriageReturns = kLanes * u'\r';
  constexpr bool kWords = std::endian::native == std::endian::little;
  const char16_t* const data = text.data();
  const std::size_t size = text.size();
  std::size_t at = from;
  while (kWords && at < size && size - at >= 4) {
    std::uint64_t word;
    std::memcpy(&word, data + at, sizeof word);
    const std::uint64_t crs = word ^ kCarriageReturns;  // a CR lane is now 0
    const std::uint64_t flagged = (crs - kLanes) & ~crs & kLaneHighBits;
    if (flagged == 0) {
      at += 4;
      continue;
    }
    at += static_cast<std::size_t>(std::countr_zero(flagged)) / 16;
    if (size - at >= 2 && data[at + 1] == u'\n') return at;
    ++at;
  }
  for (; at < size; ++at) {
    if (data[at] == u'\r' && size - at >= 2 && data[at + 1] == u'\n') return at;
  }
  return std::u16string_view::npos;
}

// Calls visit(line) for the text of every line, in order. The last line is the text after
// the last CR LF; a document that ends in CR LF (as every document does) ends with an empty
// one.
template <typename Visit>
void ForEachLineText(std::u16string_view text, Visit visit) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = FindLineEnd(text, start);
    if (end == std::u16string_view::npos) {
      visit(text.substr(start));
      return;
    }
    visit(text.substr(start, end - start));
    start = end + kLineEnd.size();
  }
}

// The same, classified: visit(Line).
template <typename Visit>
void ForEachLine(std::u16string_view text, Visit visit) {
  ForEachLineText(text, [&](std::u16string_view line) { visit(Classify(line)); });
}

std::uint64_t HashKey(std::u16string_view key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char16_t unit : key) {
    hash = (hash ^ static_cast<std::uint64_t>(unit)) * 1099511628211ull;
  }
  return hash;
}

// The keys of the section being filled, for the first-occurrence rule in time linear in the
// section's lines. Slots hold an index into the values array plus one (0: free); a section's
// slots are freed by hashing its keys again, so a table sized for the largest section is
// never cleared whole.
class KeySet {
 public:
  bool Allocate(std::size_t maxKeys) {
    mask_ = 1;
    while (mask_ < maxKeys * 2) mask_ <<= 1;
    slots_.reset(new (std::nothrow) std::size_t[mask_]());
    mask_ -= 1;
    return slots_ != nullptr;
  }
  // True when the key was not in the set; then values[index] (which holds it) is added.
  bool Insert(const RequestValue* values, std::size_t index) {
    const std::u16string_view key = values[index].key;
    for (std::size_t slot = HashKey(key) & mask_;; slot = (slot + 1) & mask_) {
      if (slots_[slot] == 0) {
        slots_[slot] = index + 1;
        return true;
      }
      if (values[slots_[slot] - 1].key == key) return false;
    }
  }
  void Clear(std::span<const RequestValue> sectionValues) {
    for (const RequestValue& pair : sectionValues) {
      for (std::size_t slot = HashKey(pair.key) & mask_; slots_[slot] != 0;
           slot = (slot + 1) & mask_) {
        slots_[slot] = 0;
      }
    }
  }

 private:
  std::unique_ptr<std::size_t[]> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

struct RequestDocumentReader {
  static RequestReadResult Read(std::u16string_view text, std::size_t maxSections) {
    RequestReadResult result;
    if (text.substr(0, kGeneralHeader.size()) != kGeneralHeader ||
        (text.size() > kGeneralHeader.size() &&
         text.substr(kGeneralHeader.size(), kLineEnd.size()) != kLineEnd)) {
      result.error = RequestReadError::kNotRequestDocument;
      return result;
    }

    // Pass 1: counts. The sections exactly (the limit is theirs); the pairs from above: a
    // header begins with "[", so only such a line is classified, and every other line that
    // is not empty counts as a pair without a search for its "=".
    std::size_t traces = 0;
    std::size_t files = 0;
    std::size_t keys = 0;  // at least the pairs, in all and in the fullest section
    std::size_t keysInSection = 0;
    std::size_t maxKeysInSection = 0;
    ForEachLineText(text, [&](std::u16string_view line) {
      if (line.empty()) return;
      const LineKind kind = line.front() == u'[' ? Classify(line).kind : LineKind::kKey;
      if (kind == LineKind::kGeneral || kind == LineKind::kTrace || kind == LineKind::kFile) {
        keysInSection = 0;
      }
      if (kind == LineKind::kTrace) ++traces;
      if (kind == LineKind::kFile) ++files;
      if (kind == LineKind::kKey) {
        ++keys;
        if (++keysInSection > maxKeysInSection) maxKeysInSection = keysInSection;
      }
    });
    if (traces > maxSections || files > maxSections - traces) {
      result.error = RequestReadError::kTooManySections;
      return result;
    }

    RequestDocument& doc = result.document;
    KeySet keySet;
    if (traces + files > 0) {
      doc.sections_.reset(new (std::nothrow) RequestSection[traces + files]);
    }
    if (keys > 0) doc.values_.reset(new (std::nothrow) RequestValue[keys]);
    if ((traces + files > 0 && !doc.sections_) || (keys > 0 && !doc.values_) ||
        !keySet.Allocate(maxKeysInSection)) {
      result.document = RequestDocument();
      result.error = RequestReadError::kOutOfMemory;
      return result;
    }

    // Pass 2: the sections and their first-occurrence pairs. The general section is the
    // first line's; a later "[General]" (a forged line) opens nothing, and its lines are
    // stray until the next trace or file header.
    RequestSection* current = &doc.general_;
    std::size_t sectionStart = 0;  // index in values_ of the current section's first pair
    std::size_t used = 0;          // pairs kept so far
    std::size_t traceIndex = 0;
    std::size_t fileIndex = traces;
    bool seenGeneral = false;
    auto close = [&] {
      if (current != nullptr) {
        current->values = {doc.values_.get() + sectionStart, used - sectionStart};
        keySet.Clear(current->values);
      }
      sectionStart = used;
    };
    ForEachLine(text, [&](const Line& line) {
      switch (line.kind) {
        case LineKind::kEmpty:
          return;
        case LineKind::kGeneral:
          close();
          if (seenGeneral) {
            current = nullptr;
            ++doc.strayLines_;
          } else {
            current = &doc.general_;
            seenGeneral = true;
          }
          return;
        case LineKind::kTrace:
        case LineKind::kFile: {
          close();
          const bool trace = line.kind == LineKind::kTrace;
          current = &doc.sections_[trace ? traceIndex++ : fileIndex++];
          current->kind = trace ? RequestSectionKind::kTrace : RequestSectionKind::kFile;
          current->number = line.number;
          return;
        }
        case LineKind::kKey:
          if (current == nullptr) {
            ++doc.strayLines_;
            return;
          }
          doc.values_[used] = {line.key, line.value};
          if (keySet.Insert(doc.values_.get(), used)) ++used;
          return;
        case LineKind::kStray:
          ++doc.strayLines_;
          return;
      }
    });
    close();
    doc.traceCount_ = traces;
    doc.fileCount_ = files;
    return result;
  }
};

std::optional<std::u16string_view> RequestSection::Find(std::u16string_view key) const {
  for (const RequestValue& pair : values) {
    if (pair.key == key) return pair.value;
  }
  return std::nullopt;
}

std::string_view RequestReadErrorText(RequestReadError error) {
  switch (error) {
    case RequestReadError::kNone:
      return "";
    case RequestReadError::kNotRequestDocument:
      return "not a request document: it does not begin with [General]";
    case RequestReadError::kTooManySections:
      return "too many sections";
    case RequestReadError::kOutOfMemory:
      return "out of memory";
  }
  return "";
}

RequestReadResult ReadRequestDocument(std::u16string_view text, std::size_t maxSections) {
  return RequestDocumentReader::Read(text, maxSections);
}

}  // namespace velmora
