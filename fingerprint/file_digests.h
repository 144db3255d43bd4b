// The four digest values sent for every module file: sig1/sig3 over the first PE section
// with raw data, sig2/sig8 over the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/hash/sha1.h"

namespace velmora {

struct FileDigests {
  std::u16string sig1;        // MD5 of the first raw section, or empty
  std::u16string sig2;        // MD5 of the whole file
  std::u16string sig3;        // MD5 of the first 61 % of that section, or empty
  std::u16string sig8;        // SHA-1 of the whole file
  Sha1Bytes wholeFileSha1{};  // the same digest's bytes
};

struct SectionDigestTexts {
  std::u16string sig1;
  std::u16string sig3;
};

// False when the content is not a PE image with a usable first raw section; the outputs
// are then left untouched.
bool SectionDigests(const std::uint8_t* content, std::size_t size, SectionDigestTexts& out);

FileDigests ComputeFileDigests(const std::uint8_t* content, std::size_t size);

}  // namespace velmora
