// The digests of a module file on any bytes. The SHA-NI and the portable SHA-1 agree with
// each other and with OpenSSL, fed in one piece or in pieces the input chooses; MD5 in one
// piece equals MD5 fed in pieces and OpenSSL's; the four digest texts are those of the whole
// file; and with the bytes as the first section of a well-formed image, the section digests
// are those of the section and of its first 61 % (rounded as the product in floating point
// rounds).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <openssl/evp.h>

#include "base/hash/md5.h"
#include "base/hash/sha1.h"
#include "base/hash/sha1_internal.h"
#include "core/pe_fixture.h"
#include "fingerprint/file_digests.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace velmora;

// Piece lengths from the bytes themselves: each piece as long as its first byte says.
template <typename Feed>
void InPieces(const std::uint8_t* data, std::size_t size, Feed&& feed) {
  std::size_t at = 0;
  while (at < size) {
    const std::size_t length = std::min<std::size_t>(size - at, data[at] % 131 + 1);
    feed(data + at, length);
    at += length;
  }
}

Sha1Bytes Sha1InPieces(const std::uint8_t* data, std::size_t size, Sha1Compressor compress) {
  Sha1State state;
  Sha1Reset(state);
  InPieces(data, size, [&](const std::uint8_t* piece, std::size_t length) {
    Sha1UpdateWith(state, piece, length, compress);
  });
  return Sha1FinalWith(state, compress);
}

Sha1Bytes Sha1OnePiece(const std::uint8_t* data, std::size_t size, Sha1Compressor compress) {
  Sha1State state;
  Sha1Reset(state);
  Sha1UpdateWith(state, data, size, compress);
  return Sha1FinalWith(state, compress);
}

template <typename Digest>
Digest Reference(const EVP_MD* kind, const std::uint8_t* data, std::size_t size) {
  Digest digest{};
  unsigned int length = 0;
  VELMORA_FUZZ_CHECK(EVP_Digest(data, size, digest.data(), &length, kind, nullptr) == 1);
  VELMORA_FUZZ_CHECK(length == digest.size());
  return digest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Sha1Bytes portable = Sha1OnePiece(data, size, Sha1CompressPortable);
  VELMORA_FUZZ_CHECK(Sha1InPieces(data, size, Sha1CompressPortable) == portable);
  VELMORA_FUZZ_CHECK(Sha1Digest(data, size) == portable);
  VELMORA_FUZZ_CHECK(Reference<Sha1Bytes>(EVP_sha1(), data, size) == portable);
#if defined(__i386__) || defined(__x86_64__)
  if (Sha1CpuHasShaNi()) {
    VELMORA_FUZZ_CHECK(Sha1OnePiece(data, size, Sha1CompressShaNi) == portable);
    VELMORA_FUZZ_CHECK(Sha1InPieces(data, size, Sha1CompressShaNi) == portable);
  }
#endif

  // The rotation counts compiled into the compression function are the computed ones.
  const Md5StepTables& tables = Md5ComputedTables();
  VELMORA_FUZZ_CHECK(std::equal(tables.shift, tables.shift + 64, Md5CompiledShifts().begin()));

  const Md5Bytes md5 = Md5Digest(data, size);
  VELMORA_FUZZ_CHECK(Reference<Md5Bytes>(EVP_md5(), data, size) == md5);
  Md5State state;
  Md5Reset(state);
  InPieces(data, size,
           [&](const std::uint8_t* piece, std::size_t length) { Md5Update(state, piece, length); });
  VELMORA_FUZZ_CHECK(Md5Final(state) == md5);

  const FileDigests digests = ComputeFileDigests(data, size);
  VELMORA_FUZZ_CHECK(digests.sig2 == Md5Text(md5));
  VELMORA_FUZZ_CHECK(digests.sig8 == Sha1Text(portable));
  VELMORA_FUZZ_CHECK(digests.sig1.size() == digests.sig3.size());
  VELMORA_FUZZ_CHECK(digests.sig1.empty() || digests.sig1.size() == 32);

  if (size == 0) return 0;
  constexpr std::uint32_t kRawPointer = 0x200;
  pe_fixture::Layout layout;
  layout.fileSize = kRawPointer + size;
  layout.sections = {{static_cast<std::uint32_t>(size), kRawPointer}};
  std::vector<std::uint8_t> image = pe_fixture::BuildImage(layout);
  std::memcpy(image.data() + kRawPointer, data, size);
  SectionDigestTexts section;
  VELMORA_FUZZ_CHECK(SectionDigests(image.data(), image.size(), section));
  VELMORA_FUZZ_CHECK(section.sig1 == Md5Text(md5));
  const auto prefix = static_cast<std::size_t>(std::floor(static_cast<double>(size) * 0.61 + 0.5));
  VELMORA_FUZZ_CHECK(section.sig3 == Md5Text(Md5Digest(data, prefix)));
  return 0;
}
