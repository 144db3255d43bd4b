// trace_synth: writes a synthetic trace database of 60,000 records as a raw record text
// (ANSI, CR LF after every record), with the shipped database's mix: 31,248 token-form file
// traces, 19,917 registry key traces and 8,767 registry value traces, plus 68 file traces with
// literal absolute or relative paths. Like the shipped database it is grouped by family: the
// records of one family share its name, its folders and its class identifiers, which gives
// the same record lengths (about 80 characters, at most 247, one exactly 247) and about the
// same compression. The output is the same on every run, so benchmark figures compare.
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

const char* const kTokens[] = {"programfilesdir",
                               "programfilesdir",
                               "programfilesdir",
                               "commonfilesdir",
                               "systemroot",
                               "appdata",
                               "appdata",
                               "localsettings",
                               "localappdata",
                               "commonappdata",
                               "desktop",
                               "commondesktop",
                               "startup",
                               "commonstartup",
                               "personal",
                               "recent",
                               "fonts",
                               "programs",
                               "startmenu",
                               "commonprograms",
                               "commonstartmenu",
                               "cache",
                               "temp",
                               "userprofile"};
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
const char* const kValueKeys[] = {
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    "\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
    "\\SOFTWARE\\Microsoft\\Internet Explorer\\Main",
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run"};
const char* const kFamilyKinds[] = {"Adware", "PUP", "Hijacker", "Trojan.Downloader", "Toolbar"};
const char* const kExtensions[] = {".exe", ".dll", ".sys", ".dat", ".ini", ".lnk"};

// Pronounceable words from a fixed syllable list: names and folders that repeat the way
// real product names do.
std::string Word(Random& random, std::size_t syllables) {
  static const char* const kSyllables[] = {
      "tool",  "bar",   "search", "deal",  "coup", "on",   "save", "web", "net", "soft",
      "ware",  "click", "shop",   "price", "go",   "star", "tab",  "pro", "max", "speed",
      "clean", "find",  "smart",  "fast",  "plus", "box",  "link", "zip", "app", "top",
      "ly",    "ex",    "ia",     "or",    "ta",   "mo",   "ri",   "ven", "dor", "qua",
      "zen",   "lo",    "fi",     "ka",    "mi",   "sun",  "moon"};
  std::string word;
  for (std::size_t i = 0; i < syllables; ++i) word += kSyllables[random.Below(47)];
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

std::string Guid(Random& random) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}", random.Next(),
                random.Next() & 0xFFFF, random.Next() & 0xFFFF, random.Next() & 0xFFFF,
                random.Next() & 0xFFFF, random.Next());
  return text;
}

struct Family {
  std::string name;
  std::string folder;
  std::string files[6];
  std::string guids[3];
};

Family NewFamily(Random& random) {
  Family family;
  family.name =
      std::string(kFamilyKinds[random.Below(5)]) + "." + Word(random, 2 + random.Below(2));
  if (random.Below(4) == 0) family.name += " " + Word(random, 1);
  family.folder = Word(random, 2);
  if (random.Below(3) == 0) family.folder += " " + Word(random, 2);
  for (std::string& file : family.files)
    file = Word(random, 1 + random.Below(3)) + kExtensions[random.Below(6)];
  for (std::string& guid : family.guids) guid = Guid(random);
  return family;
}

std::string FileTrace(Random& random, const Family& family) {
  std::string path = "\\" + family.folder;
  if (random.Below(3) == 0) path += "\\" + Word(random, 2);
  return "6|" + family.name + "|" + kTokens[random.Below(24)] + "+" + path + "\\" +
         family.files[random.Below(6)];
}

std::string KeyTrace(Random& random, const Family& family) {
  const std::uint32_t stem = random.Below(7);
  const std::string leaf =
      stem == 0 || stem == 1 || stem == 5 ? family.folder : family.guids[random.Below(3)];
  return "7|" + family.name + "|" + kRoots[random.Below(8)] + "|" + kSubkeyStems[stem] + leaf + "|";
}

std::string ValueTrace(Random& random, const Family& family) {
  const std::string value = random.Below(2) == 0 ? family.guids[random.Below(3)] : family.folder;
  return "7|" + family.name + "|" + kRoots[random.Below(3)] + "|" + kValueKeys[random.Below(4)] +
         "|" + value;
}

std::string LiteralTrace(Random& random, const Family& family, int index) {
  const std::string file = family.folder + "\\" + family.files[random.Below(6)];
  return "6|" + family.name + "|" + (index % 3 == 0 ? file : "C:\\" + file);
}

// Never past the longest shipped record.
std::string Fit(std::string record) {
  if (record.size() > kLongestRecord) record.resize(kLongestRecord);
  return record;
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
  Family family = NewFamily(random);
  int familyLeft = 0;
  for (int i = 0; i < total; ++i) {
    if (familyLeft-- <= 0) {
      family = NewFamily(random);
      familyLeft = 2 + static_cast<int>(random.Below(30));
    }
    // Each kind keeps its share of the records still to be written.
    const std::uint32_t pick = random.Below(static_cast<std::uint32_t>(total - i));
    const std::uint32_t fileShare = static_cast<std::uint32_t>(kTokenFileTraces - files);
    const std::uint32_t keyShare = static_cast<std::uint32_t>(kKeyTraces - keys);
    const std::uint32_t valueShare = static_cast<std::uint32_t>(kValueTraces - values);
    std::string record;
    if (pick < fileShare) {
      ++files;
      record = FileTrace(random, family);
    } else if (pick < fileShare + keyShare) {
      ++keys;
      record = KeyTrace(random, family);
    } else if (pick < fileShare + keyShare + valueShare) {
      ++values;
      record = ValueTrace(random, family);
    } else {
      record = LiteralTrace(random, family, ++literals);
    }
    if (i == total / 2) {
      // One record of exactly the longest length: a deep folder.
      while (record.size() < kLongestRecord) record.insert(record.rfind('\\') + 1, "x");
    }
    record = Fit(record);
    std::fwrite(record.data(), 1, record.size(), out);
    std::fwrite("\r\n", 1, 2, out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
