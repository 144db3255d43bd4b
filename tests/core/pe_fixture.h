// Builds small PE images in memory for the fingerprinting tests and benchmarks. Only the fields
// the section digests read are written; every other byte is pseudo-random, so that each range
// of the file has its own digest. A field that would not fit in the file is left out, which is
// how images with headers past their end are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::pe_fixture {

struct Section {
  std::uint32_t rawSize = 0;
  std::uint32_t rawPointer = 0;
};

struct Layout {
  std::size_t fileSize = 4096;
  char magic[2] = {'M', 'Z'};
  std::uint32_t newHeaderOffset = 0x80;  // e_lfanew
  char signature[4] = {'P', 'E', '\0', '\0'};
  std::uint16_t optionalHeaderSize = 0xe0;
  std::uint32_t entryPoint = 0x1000;
  std::vector<Section> sections;
  // The count written in the file header; the number of entries when unset.
  std::optional<std::uint16_t> sectionCount;
  std::uint32_t fillSeed = 1;
};

// Offset of the section table the layout describes.
inline std::uint64_t SectionTableOffset(const Layout& layout) {
  return std::uint64_t{layout.newHeaderOffset} + 24 + layout.optionalHeaderSize;
}

inline void PutLe(std::vector<std::uint8_t>& image, std::uint64_t offset, std::uint64_t value,
                  unsigned width) {
  if (offset > image.size() || image.size() - offset < width) return;
  for (unsigned i = 0; i < width; ++i) {
    image[static_cast<std::size_t>(offset) + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

inline std::vector<std::uint8_t> BuildImage(const Layout& layout) {
  std::vector<std::uint8_t> image(layout.fileSize);
  std::uint32_t state = layout.fillSeed | 1;  // xorshift32 never leaves zero
  for (std::uint8_t& byte : image) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  PutLe(image, 0, static_cast<std::uint8_t>(layout.magic[0]), 1);
  PutLe(image, 1, static_cast<std::uint8_t>(layout.magic[1]), 1);
  PutLe(image, 60, layout.newHeaderOffset, 4);
  const std::uint64_t header = layout.newHeaderOffset;
  for (unsigned i = 0; i < 4; ++i) {
    PutLe(image, header + i, static_cast<std::uint8_t>(layout.signature[i]), 1);
  }
  const std::uint16_t count =
      layout.sectionCount.value_or(static_cast<std::uint16_t>(layout.sections.size()));
  PutLe(image, header + 6, count, 2);
  PutLe(image, header + 20, layout.optionalHeaderSize, 2);
  PutLe(image, header + 40, layout.entryPoint, 4);
  std::uint64_t entry = SectionTableOffset(layout);
  for (const Section& section : layout.sections) {
    PutLe(image, entry + 16, section.rawSize, 4);
    PutLe(image, entry + 20, section.rawPointer, 4);
    entry += 40;
  }
  return image;
}

// Makes the image a PE32 (or PE32+) one with a data directory of 16 entries whose certificate
// table entry is the given one. The layout's optional header must be large enough (0xe0 for
// PE32, 0xf0 for PE32+). Gives the entry's file offset.
inline std::uint64_t SetCertificateTable(std::vector<std::uint8_t>& image, const Layout& layout,
                                         bool plus, std::uint32_t offset, std::uint32_t size) {
  const std::uint64_t optional = std::uint64_t{layout.newHeaderOffset} + 24;
  PutLe(image, optional, plus ? 0x20b : 0x10b, 2);
  const std::uint64_t count = optional + (plus ? 108 : 92);
  PutLe(image, count, 16, 4);
  PutLe(image, count + 36, offset, 4);
  PutLe(image, count + 40, size, 4);
  return count + 36;
}

}  // namespace velmora::pe_fixture
