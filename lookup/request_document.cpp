// Assembling the request document and compressing it.
#include "lookup/request_document.h"

#include <zlib.h>

#include <bit>
#include <new>

namespace velmora {

// Lays out the request text by running one template twice: a counting sink adds up the length, the
// string is sized to it, and a storing sink then writes the same sequence into place. The two
// sinks must agree on the length of every piece, because the storing one does no bounds checks.
// Compression is a separate step that works on plain bytes and hands over its buffer only on
// success.
static_assert(std::endian::native == std::endian::little,
              "the document is sent as the UTF-16 text lies in memory");

namespace {

// Both passes measure numbers here, so the counted and stored lengths agree. 305 goes to 30, then
// 3, giving 3 units; 0 skips the loop and still takes one.
std::size_t DecimalUnits(std::uint32_t value) {
  std::size_t units = 1;
  while (value >= 10) {
    value /= 10;
    ++units;
  }
  return units;
}

// Writes into a text already sized: one pass of plain stores, no growth checks.
class Writer {
 public:
  explicit Writer(char16_t* out) : out_(out) {}
  void Text(std::u16string_view text) {
    std::u16string_view::traits_type::copy(out_, text.data(), text.size());
    out_ += text.size();
  }
  void Number(std::uint32_t value) {
    const std::size_t units = DecimalUnits(value);
    // Digits come off lowest first, so they are filled in from the back: 305 puts 5 at index 2, 0
    // at 1 and 3 at 0.
    for (std::size_t i = units; i > 0; --i) {
      out_[i - 1] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    }
    out_ += units;
  }
  char16_t* End() const { return out_; }

 private:
  char16_t* out_;
};

constexpr std::u16string_view kBreak = u"\r\n";
constexpr std::u16string_view kEmptyLine = u"\r\n\r\n";

template <typename Sink>
void WriteDocument(Sink& sink, const RequestGeneral& general,
                   const std::vector<Detection>& detections, std::size_t traceDetections,
                   std::u16string_view sectionsText) {
  sink.Text(u"[General]");
  sink.Text(kEmptyLine);
  sink.Text(u"time=");
  sink.Number(general.elapsedSeconds);
  sink.Text(kEmptyLine);
  sink.Text(u"os=");
  sink.Number(general.osMajor);
  sink.Text(u".");
  sink.Number(general.osMinor);
  sink.Text(kEmptyLine);
  sink.Text(u"langid=");
  sink.Text(general.languageTag);
  sink.Text(kEmptyLine);
  sink.Text(u"refer=");
  sink.Text(general.refer);
  sink.Text(kEmptyLine);
  sink.Text(u"num=");
  sink.Number(general.fileSectionCount);
  sink.Text(kEmptyLine);
  sink.Text(u"traces=");
  sink.Number(general.traceObjectCount);
  sink.Text(kEmptyLine);
  // Numbering runs on across detections: two with 2 and 1 locations give [t1], [t2] and [t3].
  // Being local, it starts afresh in each pass, which keeps the digit counts equal.
  std::uint32_t k = 0;
  for (std::size_t i = 0; i < traceDetections; ++i) {
    const Detection& detection = detections[i];
    for (const DetectionLocation& location : detection.locations) {
      sink.Text(u"[t");
      sink.Number(++k);
      sink.Text(u"]");
      sink.Text(kBreak);
      sink.Text(u"name=");
      sink.Text(detection.name);
      sink.Text(kBreak);
      sink.Text(u"path=");
      sink.Text(location.text);
      sink.Text(kEmptyLine);
    }
  }
  sink.Text(sectionsText);
  sink.Text(kBreak);
}

// The first pass: counts the units the writer will store.
class Counter {
 public:
  void Text(std::u16string_view text) { units_ += text.size(); }
  void Number(std::uint32_t value) { units_ += DecimalUnits(value); }
  std::size_t Units() const { return units_; }

 private:
  std::size_t units_ = 0;
};

}  // namespace

void BuildRequestDocument(const RequestGeneral& general, const std::vector<Detection>& detections,
                          std::uint32_t traceDetectionCount, std::u16string_view sectionsText,
                          std::u16string& document) {
  const std::size_t traceDetections =
      traceDetectionCount < detections.size() ? traceDetectionCount : detections.size();
  Counter counter;
  WriteDocument(counter, general, detections, traceDetections, sectionsText);
  // May reallocate, so the writer takes its pointer only afterwards. No view passed in may point
  // into `document`, since the second pass reads them all again.
  document.resize(counter.Units());
  Writer writer(document.data());
  WriteDocument(writer, general, detections, traceDetections, sectionsText);
}

bool CompressRequestDocument(const std::uint8_t* bytes, std::size_t size, CompressedDocument& out) {
  // uLong has 32 bits on Windows, so a larger size would be truncated by the casts below.
  if (size > static_cast<uLong>(-1)) return false;
  uLongf bound = compressBound(static_cast<uLong>(size));
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bound]);
  if (!buffer) return false;
  // `bound` goes in as the buffer's room and comes back as the actual stream length.
  if (compress(buffer.get(), &bound, bytes, static_cast<uLong>(size)) != Z_OK) return false;
  out.bytes = std::move(buffer);
  out.size = bound;
  return true;
}

}  // namespace velmora
