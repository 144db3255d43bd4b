// A file's version resource through GetFileVersionInfoW and VerQueryValueW: the way to the
// version strings of a module file that is not a PE image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fingerprint/version_strings.h"

namespace velmora {

// The languages of this thread, user and machine, as the version calls use them to choose
// among a file's version resources: the thread's locale (the thread's interface language does
// not steer that choice), the user's interface and default languages, the system's.
VersionLanguages CurrentVersionLanguages();

class FileVersionResource final : public VersionResource {
 public:
  // Reads the resource of the file; without one, Translations() gives nothing.
  explicit FileVersionResource(const std::u16string& path);

  std::optional<std::span<const std::uint8_t>> Translations() override;
  std::optional<std::u16string> StringValue(std::u16string_view subBlock) override;

 private:
  std::unique_ptr<std::uint8_t[]> block_;
  std::uint32_t blockSize_ = 0;
};

}  // namespace velmora
