// What the scan run needs from the program's face, which it cannot know itself: the interface's
// settings for the request, and what to do when the lookup service cannot be reached. The
// window asks the user; the unattended mode decides by itself. The face hands its host to the
// scan thread when it starts it, and keeps it alive until the thread has ended.
#pragma once

#include <string>

namespace velmora {

// Read once, when the scan thread starts.
struct ScanSettings {
  std::u16string languageTag;       // the request's interface language, may be empty
  std::u16string refer;             // the skin's Refer value, may be empty
  std::u16string onlineLookupText;  // the current item while the lookup runs
  bool diagnosticOutput = false;    // -d: the request and the unscannable list go to files
};

class ScanHost {
 public:
  virtual ~ScanHost() = default;
  virtual ScanSettings Settings() = 0;
  // The upload failed or its answer was cut off: true sends the same bytes again.
  virtual bool RetryLookup() = 0;
  // The lookup was given up; the scan ends without its findings.
  virtual void LookupGivenUp() = 0;
};

}  // namespace velmora
