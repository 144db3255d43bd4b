// Builds version resources and PE images that carry them, for the version string tests: the
// blocks are laid out as resource compilers write them (a key, padding to four bytes, the
// value, padding, the children), and the image has one .rsrc section with the resource tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::version_fixture {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void Put32(Bytes& bytes, std::uint32_t value) {
  Put16(bytes, static_cast<std::uint16_t>(value));
  Put16(bytes, static_cast<std::uint16_t>(value >> 16));
}
inline void Set32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void Pad4(Bytes& bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
}

// One block: wLength, wValueLength, wType, the key, the value and the children.
inline Bytes Block(std::u16string_view key, const Bytes& value, std::uint16_t valueLength,
                   std::uint16_t type, const std::vector<Bytes>& children = {}) {
  Bytes block(6, 0);
  for (const char16_t unit : key) Put16(block, unit);
  Put16(block, 0);
  Pad4(block);
  block.insert(block.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    Pad4(block);
    block.insert(block.end(), child.begin(), child.end());
  }
  block[0] = static_cast<std::uint8_t>(block.size());
  block[1] = static_cast<std::uint8_t>(block.size() >> 8);
  block[2] = static_cast<std::uint8_t>(valueLength);
  block[3] = static_cast<std::uint8_t>(valueLength >> 8);
  block[4] = static_cast<std::uint8_t>(type);
  block[5] = static_cast<std::uint8_t>(type >> 8);
  return block;
}

// A text value with its terminator; its declared length counts the terminator too.
inline Bytes String(std::u16string_view name, std::u16string_view text) {
  Bytes value;
  for (const char16_t unit : text) Put16(value, unit);
  Put16(value, 0);
  return Block(name, value, static_cast<std::uint16_t>(text.size() + 1), 1);
}

struct StringTable {
  std::u16string key;  // such as 040904b0
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

inline Bytes VersionInfo(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& translations,
                         const std::vector<StringTable>& tables) {
  std::vector<Bytes> tableBlocks;
  for (const StringTable& table : tables) {
    std::vector<Bytes> strings;
    for (const auto& [name, text] : table.strings) strings.push_back(String(name, text));
    tableBlocks.push_back(Block(table.key, {}, 0, 1, strings));
  }
  Bytes pairs;
  for (const auto& [language, codePage] : translations) {
    Put16(pairs, language);
    Put16(pairs, codePage);
  }
  const Bytes var = Block(u"Translation", pairs, static_cast<std::uint16_t>(pairs.size()), 0);
  Bytes fixed(52, 0);
  Set32(fixed, 0, 0xFEEF04BD);
  return Block(
      u"VS_VERSION_INFO", fixed, 52, 0,
      {Block(u"StringFileInfo", {}, 0, 1, tableBlocks), Block(u"VarFileInfo", {}, 0, 1, {var})});
}

// A PE32 image whose resource tree holds `versions` under type 16, name 1, one language each.
inline Bytes ImageWith(const std::vector<std::pair<std::uint16_t, Bytes>>& versions,
                       bool pe32Plus = false) {
  constexpr std::uint32_t kHeader = 0x80;
  constexpr std::uint32_t kRawPointer = 0x400;
  constexpr std::uint32_t kRva = 0x3000;
  const std::uint16_t optionalSize = pe32Plus ? 0xF0 : 0xE0;

  // The tree: root (type 16), type directory (name 1), name directory (languages), data
  // entries, then the resources themselves.
  Bytes tree;
  const auto directory = [&tree](std::uint16_t entries) {
    Put32(tree, 0);
    Put32(tree, 0);
    Put16(tree, 0);
    Put16(tree, 0);
    Put16(tree, 0);
    Put16(tree, entries);
  };
  const std::uint32_t count = static_cast<std::uint32_t>(versions.size());
  directory(1);
  Put32(tree, 16);
  Put32(tree, 0x80000000u | 24);
  directory(1);
  Put32(tree, 1);
  Put32(tree, 0x80000000u | 48);
  directory(static_cast<std::uint16_t>(count));
  const std::uint32_t dataEntries = 48 + 16 + 8 * count;
  for (std::uint32_t i = 0; i < count; ++i) {
    Put32(tree, versions[i].first);
    Put32(tree, dataEntries + 16 * i);
  }
  std::uint32_t dataOffset = dataEntries + 16 * count;
  for (std::uint32_t i = 0; i < count; ++i) {
    Put32(tree, kRva + dataOffset);
    Put32(tree, static_cast<std::uint32_t>(versions[i].second.size()));
    Put32(tree, 0);
    Put32(tree, 0);
    dataOffset = (dataOffset + static_cast<std::uint32_t>(versions[i].second.size()) + 3) & ~3u;
  }
  for (const auto& version : versions) {
    tree.insert(tree.end(), version.second.begin(), version.second.end());
    Pad4(tree);
  }

  Bytes image(kRawPointer + tree.size(), 0);
  std::copy(tree.begin(), tree.end(), image.begin() + kRawPointer);
  image[0] = 'M';
  image[1] = 'Z';
  Set32(image, 60, kHeader);
  Set32(image, kHeader, 0x00004550);
  image[kHeader + 4] = 0x4c;
  image[kHeader + 5] = 0x01;
  image[kHeader + 6] = 2;  // sections
  image[kHeader + 20] = static_cast<std::uint8_t>(optionalSize);
  const std::uint32_t optional = kHeader + 24;
  image[optional] = 0x0b;
  image[optional + 1] = pe32Plus ? 0x02 : 0x01;
  const std::uint32_t countField = pe32Plus ? 108 : 92;
  Set32(image, optional + countField, 16);
  Set32(image, optional + countField + 4 + 16, kRva);
  Set32(image, optional + countField + 4 + 16 + 4, static_cast<std::uint32_t>(tree.size()));
  const std::uint32_t sections = optional + optionalSize;
  // .text: an address range before the resources, with no raw data of its own.
  Set32(image, sections + 8, 0x1000);
  Set32(image, sections + 12, 0x1000);
  // .rsrc
  Set32(image, sections + 40 + 8, static_cast<std::uint32_t>(tree.size()));
  Set32(image, sections + 40 + 12, kRva);
  Set32(image, sections + 40 + 16, static_cast<std::uint32_t>(tree.size()));
  Set32(image, sections + 40 + 20, kRawPointer);
  return image;
}

}  // namespace velmora::version_fixture
