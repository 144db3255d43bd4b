// The version resource of a module file and the section digests, on any bytes: a module file
// on the user's machine may be anything. The bytes go in as an image and, so the value walk
// is reached without valid PE headers in front, as a version resource of their own.
#include <cstdint>
#include <span>
#include <string>

#include "fingerprint/file_digests.h"
#include "fingerprint/image_version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::ImageVersionResource image(data, size);
  image.Translations();
  image.StringValue(u"\\StringFileInfo\\040904b0\\FileVersion");

  const std::span<const std::uint8_t> resource(data, size);
  for (std::u16string_view path :
       {u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904b0\\CompanyName", u"\\"}) {
    if (const auto value = velmora::FindVersionValue(resource, path)) {
      if (value->bytes.data() < data || value->bytes.data() + value->bytes.size() > data + size)
        __builtin_trap();
    }
  }
  velmora::ComputeFileDigests(data, size);
  return 0;
}
