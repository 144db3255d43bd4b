// The request document reader over any text, and over documents laid out as the scanner
// writes them from sections made of the input.
//
// Any input: every section comes from a header line of its own, every pair lies inside the
// text, no key repeats within a section, and the section limit holds.
// Built documents: they read back as the sections they were built from, with each key at its
// first occurrence only.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lookup/request_reader.h"

namespace {

using velmora::ReadRequestDocument;
using velmora::RequestDocument;
using velmora::RequestReadError;
using velmora::RequestReadResult;
using velmora::RequestSection;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Reads bytes in order; past the end every read gives 0.
class ByteSource {
 public:
  ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return position_ < size_ ? data_[position_++] : 0; }
  bool Done() const { return position_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// A few units that matter to the reader, and any unit at all.
char16_t Unit(ByteSource& bytes) {
  static constexpr char16_t kUnits[] = {u'\r', u'\n', u'=', u'[', u']',   u't',   u'0',  u'1',
                                        u'G',  u'a',  u' ', 0,    0xD800, 0xDFFF, 0xFEFF};
  const std::uint8_t pick = bytes.Next();
  if (pick < 200) return kUnits[pick % (sizeof(kUnits) / sizeof(kUnits[0]))];
  return static_cast<char16_t>(bytes.Next() | (bytes.Next() << 8));
}

// A value or key of up to 15 units that holds no CR LF pair (and, for a key, no "=").
std::u16string Text(ByteSource& bytes, bool key) {
  std::u16string text;
  const std::size_t length = bytes.Next() % 16;
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t unit = Unit(bytes);
    if (unit == u'\n' && !text.empty() && text.back() == u'\r') continue;
    if (key && unit == u'=') continue;
    text += unit;
  }
  if (key && text.empty()) text = u"k";
  // A key=value line that is a header would need a header without "=": not possible. A key
  // line that is empty is not possible either.
  return text;
}

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

struct BuiltSection {
  bool trace = false;
  std::uint32_t number = 0;
  Pairs written;   // every line, repeats included
  Pairs expected;  // first occurrence of each key
};

// Keys from a small set repeat often, so the first-occurrence rule is tested.
Pairs MakePairs(ByteSource& bytes, Pairs& expected) {
  static const char16_t* const kKeys[] = {u"sig2", u"sig8", u"path", u"company", u"version"};
  Pairs written;
  const std::size_t count = bytes.Next() % 8;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t pick = bytes.Next();
    std::u16string key = pick < 128 ? std::u16string(kKeys[pick % 5]) : Text(bytes, true);
    std::u16string value = Text(bytes, false);
    bool seen = false;
    for (const auto& pair : expected) seen = seen || pair.first == key;
    if (!seen) expected.emplace_back(key, value);
    written.emplace_back(std::move(key), std::move(value));
  }
  return written;
}

// "%u" of the number.
std::u16string Digits(std::uint32_t number) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
    number /= 10;
  } while (number != 0);
  return digits;
}

Pairs PairsOf(const RequestSection& section) {
  Pairs pairs;
  for (const auto& value : section.values) {
    pairs.emplace_back(std::u16string(value.key), std::u16string(value.value));
  }
  return pairs;
}

void CheckBuiltDocument(const std::uint8_t* data, std::size_t size) {
  ByteSource bytes(data, size);
  Pairs general;
  const Pairs generalLines = MakePairs(bytes, general);
  std::vector<BuiltSection> sections;
  while (!bytes.Done() && sections.size() < 64) {
    BuiltSection section;
    const std::uint8_t kind = bytes.Next();
    section.trace = kind & 1;
    section.number = kind & 2 ? static_cast<std::uint32_t>(sections.size() + 1)
                              : static_cast<std::uint32_t>(bytes.Next() | (bytes.Next() << 24));
    section.written = MakePairs(bytes, section.expected);
    sections.push_back(std::move(section));
  }

  // The scanner's layout: general lines each followed by an empty line, trace sections with
  // a header line and a closing empty line, file sections each opened by a line end.
  std::u16string text = u"[General]\r\n\r\n";
  for (const auto& [key, value] : generalLines) text += key + u"=" + value + u"\r\n\r\n";
  for (const BuiltSection& section : sections) {
    if (!section.trace) continue;
    text += u"[t" + Digits(section.number) + u"]\r\n";
    for (const auto& [key, value] : section.written) text += key + u"=" + value + u"\r\n";
    text += u"\r\n";
  }
  for (const BuiltSection& section : sections) {
    if (section.trace) continue;
    text += u"\r\n[" + Digits(section.number) + u"]";
    for (const auto& [key, value] : section.written) text += u"\r\n" + key + u"=" + value;
  }
  text += u"\r\n";

  const RequestReadResult result = ReadRequestDocument(text);
  Check(result.error == RequestReadError::kNone);
  const RequestDocument& doc = result.document;
  Check(PairsOf(doc.General()) == general);
  Check(doc.StrayLineCount() == 0);
  std::size_t trace = 0;
  std::size_t file = 0;
  for (const BuiltSection& section : sections) {
    const RequestSection* read = nullptr;
    if (section.trace) {
      Check(trace < doc.Traces().size());
      read = &doc.Traces()[trace++];
    } else {
      Check(file < doc.Files().size());
      read = &doc.Files()[file++];
    }
    Check(read->number == section.number);
    Check(PairsOf(*read) == section.expected);
  }
  Check(trace == doc.Traces().size() && file == doc.Files().size());
}

void CheckAnyText(const std::uint8_t* data, std::size_t size) {
  // The text in a block of exactly its size, so a read past it is caught.
  const std::size_t units = size / 2;
  std::unique_ptr<char16_t[]> block(new char16_t[units]);
  std::memcpy(block.get(), data, units * 2);
  const std::u16string_view text(block.get(), units);

  // Lines that look like section headers, counted without the reader's rules.
  std::size_t headerLines = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view line = text.substr(start, end - start);
    if (line.size() >= 3 && line.front() == u'[' && line.back() == u']') ++headerLines;
    start = end + 2;
  }

  const std::size_t limit = size > 0 ? data[0] % 8 : 0;
  for (std::size_t maxSections : {velmora::kNoSectionLimit, limit}) {
    const RequestReadResult result = ReadRequestDocument(text, maxSections);
    const RequestDocument& doc = result.document;
    if (result.error != RequestReadError::kNone) {
      Check(doc.Traces().empty() && doc.Files().empty() && doc.General().values.empty());
      Check(!velmora::RequestReadErrorText(result.error).empty());
      continue;
    }
    Check(text.substr(0, 9) == u"[General]");
    Check(doc.Traces().size() + doc.Files().size() <= maxSections);
    Check(doc.Traces().size() + doc.Files().size() <= headerLines);
    auto checkSection = [&](const RequestSection& section) {
      std::vector<std::u16string_view> keys;
      for (const auto& pair : section.values) {
        Check(!pair.key.empty() && pair.key.find(u'=') == std::u16string_view::npos);
        Check(pair.key.data() >= text.data() &&
              pair.value.data() + pair.value.size() <= text.data() + text.size());
        Check(pair.value.find(u"\r\n") == std::u16string_view::npos);
        keys.push_back(pair.key);
      }
      std::sort(keys.begin(), keys.end());
      Check(std::adjacent_find(keys.begin(), keys.end()) == keys.end());
      if (!section.values.empty()) {
        Check(section.Find(section.values.back().key) == section.values.back().value);
      }
    };
    checkSection(doc.General());
    for (const RequestSection& section : doc.Traces()) checkSection(section);
    for (const RequestSection& section : doc.Files()) checkSection(section);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  CheckAnyText(data, size);
  CheckBuiltDocument(data, size);
  return 0;
}
