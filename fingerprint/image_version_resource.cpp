// Finding the version resource in a PE image's resource tree, and values inside it.
//
// Every offset comes from the file, so every read is checked against the bytes that are
// there: sizes are unsigned, offsets are held in 64 bits and compared as size - offset >= n.
#include "fingerprint/image_version_resource.h"

namespace velmora {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool Has(Bytes bytes, std::uint64_t offset, std::uint64_t count) {
  return offset <= bytes.size() && bytes.size() - offset >= count;
}

std::uint16_t Le16(Bytes bytes, std::uint64_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t Le32(Bytes bytes, std::uint64_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kVersionType = 16;  // RT_VERSION
constexpr std::uint32_t kVersionName = 1;   // VS_VERSION_INFO
constexpr std::uint16_t kNeutralLanguage = 0;
constexpr std::uint16_t kEnglishUnitedStates = 0x0409;
constexpr std::uint16_t kPrimaryLanguageMask = 0x03ff;  // the sublanguage is the top six bits
constexpr std::uint32_t kHighBit = 0x80000000u;

struct SectionSpan {
  std::uint64_t virtualAddress;
  std::uint64_t rawSize;
  std::uint64_t rawPointer;
};

// The image's section table and resource directory address, as the headers give them.
struct ImageLayout {
  std::uint64_t sectionTable = 0;
  std::uint32_t sectionCount = 0;
  std::uint32_t resourceRva = 0;
  std::uint32_t resourceSize = 0;
};

// The certificate table's entry in the data directory: a file offset and a size.
constexpr std::uint32_t kCertificateDirectoryIndex = 4;

std::optional<ImageLayout> ReadLayout(Bytes image) {
  if (!Has(image, 0, 64) || image[0] != 'M' || image[1] != 'Z') return std::nullopt;
  const std::uint64_t header = Le32(image, 60);
  if (!Has(image, header, 24) || Le32(image, header) != 0x00004550) return std::nullopt;
  const std::uint64_t optional = header + 24;
  const std::uint16_t optionalSize = Le16(image, header + 20);
  if (!Has(image, optional, optionalSize) || optionalSize < 2) return std::nullopt;
  std::uint64_t countField = 0;
  const std::uint16_t magic = Le16(image, optional);
  if (magic == kPe32Magic) {
    countField = 92;
  } else if (magic == kPe32PlusMagic) {
    countField = 108;
  } else {
    return std::nullopt;
  }
  const std::uint64_t directory = countField + 4 + 8 * kResourceDirectoryIndex;
  if (optionalSize < directory + 8) return std::nullopt;
  if (Le32(image, optional + countField) <= kResourceDirectoryIndex) return std::nullopt;
  ImageLayout layout;
  layout.sectionTable = optional + optionalSize;
  layout.sectionCount = Le16(image, header + 6);
  layout.resourceRva = Le32(image, optional + directory);
  layout.resourceSize = Le32(image, optional + directory + 4);
  if (!Has(image, layout.sectionTable, std::uint64_t{40} * layout.sectionCount))
    return std::nullopt;
  return layout;
}

// The file offset of an address, and how many bytes of its section's raw data follow it.
struct FileRange {
  std::uint64_t offset;
  std::uint64_t available;
};

std::optional<FileRange> RvaToFile(Bytes image, const ImageLayout& layout, std::uint64_t rva) {
  for (std::uint32_t i = 0; i < layout.sectionCount; ++i) {
    const std::uint64_t entry = layout.sectionTable + std::uint64_t{40} * i;
    const SectionSpan section{Le32(image, entry + 12), Le32(image, entry + 16),
                              Le32(image, entry + 20)};
    if (rva < section.virtualAddress || rva - section.virtualAddress >= section.rawSize) continue;
    const std::uint64_t offset = section.rawPointer + (rva - section.virtualAddress);
    if (offset >= image.size()) return std::nullopt;
    std::uint64_t available = section.rawSize - (rva - section.virtualAddress);
    if (available > image.size() - offset) available = image.size() - offset;
    return FileRange{offset, available};
  }
  return std::nullopt;
}

// One level of the resource tree: the entry whose numeric identifier is `id`. Gives the
// entry's OffsetToData field.
std::optional<std::uint32_t> FindEntry(Bytes tree, std::uint64_t directory, std::uint32_t id) {
  if (!Has(tree, directory, 16)) return std::nullopt;
  const std::uint64_t named = Le16(tree, directory + 12);
  const std::uint64_t numbered = Le16(tree, directory + 14);
  const std::uint64_t first = directory + 16;
  if (!Has(tree, first, 8 * (named + numbered))) return std::nullopt;
  for (std::uint64_t i = 0; i < named + numbered; ++i) {
    const std::uint64_t entry = first + 8 * i;
    const std::uint32_t name = Le32(tree, entry);
    if ((name & kHighBit) == 0 && name == id) return Le32(tree, entry + 4);
  }
  return std::nullopt;
}

// The language level: the entry of the earliest language in `order`, else the first entry.
std::optional<std::uint32_t> FindLanguageEntry(Bytes tree, std::uint64_t directory,
                                               const VersionLanguageOrder& order) {
  if (!Has(tree, directory, 16)) return std::nullopt;
  const std::uint64_t count =
      std::uint64_t{Le16(tree, directory + 12)} + Le16(tree, directory + 14);
  const std::uint64_t first = directory + 16;
  if (count == 0 || !Has(tree, first, 8 * count)) return std::nullopt;
  for (std::size_t rank = 0; rank < order.count; ++rank) {
    if (const auto entry = FindEntry(tree, directory, order.languages[rank])) return entry;
  }
  return Le32(tree, first + 4);
}

constexpr std::uint64_t kBlockHeader = 6;  // wLength, wValueLength, wType

std::uint64_t AlignUp4(std::uint64_t offset) { return (offset + 3) & ~std::uint64_t{3}; }

char16_t FoldAscii(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

// A block of the version resource: its bounds and where its key, value and children lie.
struct Block {
  std::uint64_t start;
  std::uint64_t end;
  std::uint64_t key;
  std::uint64_t keyUnits;
  std::uint64_t value;
  std::uint16_t valueLength;
  std::uint16_t type;
  std::uint64_t children;
};

// The block at `start` within [start, limit); nothing when it does not fit or has no key
// terminator.
std::optional<Block> ReadBlock(Bytes resource, std::uint64_t start, std::uint64_t limit) {
  if (limit > resource.size() || start > limit || limit - start < kBlockHeader) return std::nullopt;
  Block block{};
  block.start = start;
  const std::uint16_t length = Le16(resource, start);
  if (length < kBlockHeader || length > limit - start) return std::nullopt;
  block.end = start + length;
  block.valueLength = Le16(resource, start + 2);
  block.type = Le16(resource, start + 4);
  block.key = start + kBlockHeader;
  std::uint64_t cursor = block.key;
  while (true) {
    if (block.end - cursor < 2) return std::nullopt;
    if (Le16(resource, cursor) == 0) break;
    cursor += 2;
  }
  block.keyUnits = (cursor - block.key) / 2;
  block.value = AlignUp4(cursor + 2);
  if (block.value > block.end) block.value = block.end;
  const std::uint64_t valueBytes =
      block.type == 1 ? std::uint64_t{2} * block.valueLength : block.valueLength;
  block.children = AlignUp4(block.value + valueBytes);
  if (block.children > block.end) block.children = block.end;
  return block;
}

bool KeyEquals(Bytes resource, const Block& block, std::u16string_view name) {
  if (block.keyUnits != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto unit = static_cast<char16_t>(Le16(resource, block.key + 2 * i));
    if (FoldAscii(unit) != FoldAscii(name[i])) return false;
  }
  return true;
}

std::optional<Block> FindChild(Bytes resource, const Block& parent, std::u16string_view name) {
  std::uint64_t cursor = parent.children;
  while (cursor < parent.end) {
    const auto child = ReadBlock(resource, cursor, parent.end);
    if (!child) return std::nullopt;
    if (KeyEquals(resource, *child, name)) return child;
    cursor = AlignUp4(child->end);
  }
  return std::nullopt;
}

}  // namespace

VersionLanguageOrder OrderVersionLanguages(const VersionLanguages& languages) {
  VersionLanguageOrder order;
  const auto add = [&order](std::uint16_t language) {
    for (std::size_t i = 0; i < order.count; ++i) {
      if (order.languages[i] == language) return;
    }
    order.languages[order.count++] = language;
  };
  const auto addWithPrimary = [&](std::uint16_t language) {
    if (language == 0) return;
    add(language);
    add(language & kPrimaryLanguageMask);
  };
  add(kNeutralLanguage);
  // The thread's language alone: its primary language is not tried.
  add(languages.thread);
  addWithPrimary(languages.userInterface);
  addWithPrimary(languages.user);
  addWithPrimary(languages.system);
  add(kEnglishUnitedStates);
  return order;
}

bool HasNoCertificateTable(const std::uint8_t* image, std::size_t size) {
  if (image == nullptr || !ReadLayout(Bytes(image, size))) return false;
  const Bytes file(image, size);
  const std::uint64_t optional = Le32(file, 60) + 24;
  const std::uint16_t optionalSize = Le16(file, optional - 4);
  const std::uint64_t countField = Le16(file, optional) == kPe32Magic ? 92 : 108;
  const std::uint64_t directory = countField + 4 + 8 * kCertificateDirectoryIndex;
  // A directory too short to hold the entry is not taken for an answer.
  if (optionalSize < directory + 8 ||
      Le32(file, optional + countField) <= kCertificateDirectoryIndex)
    return false;
  return Le32(file, optional + directory) == 0 || Le32(file, optional + directory + 4) == 0;
}

bool HasPeHeaders(const std::uint8_t* image, std::size_t size) {
  return image != nullptr && ReadLayout(Bytes(image, size)).has_value();
}

std::optional<Bytes> FindVersionResource(const std::uint8_t* image, std::size_t size,
                                         const VersionLanguages& languages) {
  if (image == nullptr) return std::nullopt;
  const Bytes file(image, size);
  const auto layout = ReadLayout(file);
  if (!layout || layout->resourceRva == 0) return std::nullopt;
  const auto resources = RvaToFile(file, *layout, layout->resourceRva);
  if (!resources) return std::nullopt;
  // Offsets in the tree count from its start; it may not reach past its section's raw data.
  const Bytes tree = file.subspan(resources->offset, resources->available);

  const auto type = FindEntry(tree, 0, kVersionType);
  if (!type || (*type & kHighBit) == 0) return std::nullopt;
  const auto name = FindEntry(tree, *type & ~kHighBit, kVersionName);
  if (!name || (*name & kHighBit) == 0) return std::nullopt;
  const auto language =
      FindLanguageEntry(tree, *name & ~kHighBit, OrderVersionLanguages(languages));
  if (!language || (*language & kHighBit) != 0 || !Has(tree, *language, 16)) return std::nullopt;

  const auto data = RvaToFile(file, *layout, Le32(tree, *language));
  const std::uint32_t dataSize = Le32(tree, *language + 4);
  if (!data || data->available < dataSize) return std::nullopt;
  return file.subspan(data->offset, dataSize);
}

std::optional<VersionValue> FindVersionValue(Bytes resource, std::u16string_view subBlock) {
  auto block = ReadBlock(resource, 0, resource.size());
  if (!block || block->type > 1) return std::nullopt;  // a 16-bit resource has no type field
  while (!subBlock.empty()) {
    if (subBlock.front() == u'\\') {
      subBlock.remove_prefix(1);
      continue;
    }
    const std::size_t end = subBlock.find(u'\\');
    block = FindChild(resource, *block, subBlock.substr(0, end));
    if (!block) return std::nullopt;
    subBlock = end == std::u16string_view::npos ? std::u16string_view() : subBlock.substr(end);
  }
  return VersionValue{resource.subspan(block->value, block->end - block->value),
                      block->valueLength};
}

std::optional<Bytes> ImageVersionResource::Translations() {
  if (!resource_) return std::nullopt;
  const auto value = FindVersionValue(*resource_, u"\\VarFileInfo\\Translation");
  if (!value) return std::nullopt;
  return value->bytes.first(value->declaredLength < value->bytes.size() ? value->declaredLength
                                                                        : value->bytes.size());
}

std::optional<std::u16string> ImageVersionResource::StringValue(std::u16string_view subBlock) {
  if (!resource_) return std::nullopt;
  const auto value = FindVersionValue(*resource_, subBlock);
  if (!value) return std::nullopt;
  std::u16string text;
  for (std::size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value->bytes[i] | value->bytes[i + 1] << 8);
    if (unit == u'\0') break;
    text += unit;
  }
  return text;
}

}  // namespace velmora
