// trace_synth: writes a synthetic trace database of 60,000 records as a raw record text
// (ANSI, CR LF after every record), with the shipped database's mix: 31,248 token-form file
// traces, 19,917 registry key traces and 8,767 registry value traces, plus 68 file traces with
// literal absolute or relative paths. Records are at most 247 characters long, and one is
// exactly 247. The output is the same on every run, so benchmark figures compare.
//
//   trace_synth <record text>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int kTokenFileTraces = 31248;
constexpr int kKeyTraces = 19917;
constexpr int kValueTraces = 8767;
constexpr int kLiteralFileTraces = 68;
constexpr std::size_t kLongestRecord = 247;

// A fixed linear congruential generator: reproducible across compilers and platforms.
class Random {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint64_t state_ = 0x5eed;
};

const char* const kTokens[] = {"programfilesdir", "programfilesdir", "programfilesdir",
                               "commonfilesdir",  "systemroot",      "appdata",
                               "appdata",         "localsettings",   "localappdata",
                               "commonappdata",   "desktop",         "commondesktop",
                               "startup",         "commonstartup",   "personal",
                               "recent",          "fonts",           "programs",
                               "startmenu",       "commonprograms",  "commonstartmenu",
                               "cache",           "temp",            "userprofile"};
const char* const kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE",
                              "HKEY_CURRENT_USER",  "HKEY_CURRENT_USER",  "HKEY_CLASSES_ROOT",
                              "HKEY_USERS",         "HKEY_CURRENT_CONFIG"};
const char* const kSubkeyStems[] = {
    "\\SOFTWARE\\",
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\",
    "\\SOFTWARE\\Classes\\CLSID\\",
    "\\SOFTWARE\\Microsoft\\Internet Explorer\\SearchScopes\\",
    "\\SYSTEM\\CurrentControlSet\\Services\\",
    "\\CLSID\\"};
const char* const kValueKeys[] = {"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                  "\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
                                  "\\SOFTWARE\\Microsoft\\Internet Explorer\\Main",
                                  "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run"};
const char* const kFamilyKinds[] = {"Adware", "PUP", "Hijacker", "Trojan.Downloader", "Toolbar"};
const char* const kExtensions[] = {".exe", ".dll", ".sys", ".dat", ".ini", ".lnk"};

std::string Word(Random& random, std::size_t minLength, std::size_t maxLength) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  std::string word(1, static_cast<char>('A' + random.Below(26)));
  const std::size_t length = minLength + random.Below(static_cast<std::uint32_t>(maxLength - minLength + 1));
  while (word.size() < length) word.push_back(kLetters[random.Below(26)]);
  return word;
}

std::string Guid(Random& random) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}", random.Next(),
                random.Next() & 0xFFFF, random.Next() & 0xFFFF, random.Next() & 0xFFFF,
                random.Next() & 0xFFFF, random.Next());
  return text;
}

std::string FamilyName(Random& random) {
  return std::string(kFamilyKinds[random.Below(5)]) + ".Win32." + Word(random, 4, 12) +
         (random.Below(4) == 0 ? " " + Word(random, 2, 6) : "");
}

// Longer names and deeper folders now and then, never past the longest shipped record.
std::string Fit(std::string record) {
  if (record.size() > kLongestRecord) record.resize(kLongestRecord);
  return record;
}

std::string RelativeFile(Random& random) {
  std::string path;
  const std::uint32_t depth = 1 + random.Below(random.Below(8) == 0 ? 8 : 3);
  for (std::uint32_t i = 0; i < depth; ++i) path += "\\" + Word(random, 3, 14);
  return path + kExtensions[random.Below(6)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trace_synth <record text>\n");
    return 64;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "trace_synth: cannot write %s\n", argv[1]);
    return 1;
  }
  Random random;
  const int total = kTokenFileTraces + kKeyTraces + kValueTraces + kLiteralFileTraces;
  int files = 0, keys = 0, values = 0, literals = 0;
  for (int i = 0; i < total; ++i) {
    // Interleave the kinds the way a database grouped by family does.
    const std::uint32_t pick = random.Below(static_cast<std::uint32_t>(total - i));
    std::string record;
    if (pick < static_cast<std::uint32_t>(kTokenFileTraces - files)) {
      ++files;
      record = "6|" + FamilyName(random) + "|" + kTokens[random.Below(24)] + "+" + RelativeFile(random);
    } else if (pick < static_cast<std::uint32_t>(kTokenFileTraces - files + kKeyTraces - keys)) {
      ++keys;
      const std::uint32_t stem = random.Below(7);
      const std::string leaf = stem == 0 ? Word(random, 4, 12) + "\\" + Word(random, 4, 12) : Guid(random);
      record = "7|" + FamilyName(random) + "|" + kRoots[random.Below(8)] + "|" + kSubkeyStems[stem] + leaf + "|";
    } else if (pick < static_cast<std::uint32_t>(kTokenFileTraces - files + kKeyTraces - keys +
                                                 kValueTraces - values)) {
      ++values;
      const std::string value = random.Below(2) == 0 ? Guid(random) : Word(random, 4, 16);
      record = "7|" + FamilyName(random) + "|" + kRoots[random.Below(3)] + "|" + kValueKeys[random.Below(4)] + "|" + value;
    } else {
      ++literals;
      record = "6|" + FamilyName(random) + "|" +
               (literals % 3 == 0 ? Word(random, 3, 10) : "C:\\" + Word(random, 3, 10)) + RelativeFile(random);
    }
    if (i == total / 2) {
      // One record of exactly the longest length.
      while (record.size() < kLongestRecord) record.insert(record.rfind('\\') + 1, "x");
    }
    record = Fit(record);
    std::fwrite(record.data(), 1, record.size(), out);
    std::fwrite("\r\n", 1, 2, out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
