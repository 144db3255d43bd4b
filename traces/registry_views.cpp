// The shared and redirected location tables. The entries are data as they were collected,
// odd spellings ("fontmappper", "registeredappilcations") and the doubled msinfo path
// included: they are tried in order, and an entry matches any subkey that begins with it.
#include "traces/registry_views.h"

namespace velmora {

namespace {

// Group A: XP, XP x64 / Server 2003, Server 2008, Vista. Group B: everything else.
bool InGroupA(OsClass osClass) { return osClass.has_value() && *osClass >= 0 && *osClass <= 3; }

bool StartsWithLowered(std::u16string_view subkey, std::u16string_view prefix) {
  if (subkey.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = subkey[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool AnyMatches(std::span<const std::u16string_view> table, std::u16string_view subkey) {
  for (std::u16string_view entry : table) {
    if (StartsWithLowered(subkey, entry)) return true;
  }
  return false;
}

constexpr std::u16string_view kSharedCurrentUserA[] = {u"software"};
constexpr std::u16string_view kSharedCurrentUserB[] = {u"software\\classes\\appid",
                                                       u"software\\classes", u"software"};
constexpr std::u16string_view kSharedLocalMachineA[] = {
    u"software\\classes\\hcp",
    u"software\\microsoft\\cryptography\\calais\\current",
    u"software\\microsoft\\cryptography\\calais\\readers",
    u"software\\microsoft\\cryptography\\services",
    u"software\\microsoft\\ctf\\systemshared",
    u"software\\microsoft\\ctf\\tip",
    u"software\\microsoft\\dfs",
    u"software\\microsoft\\driver signing",
    u"software\\microsoft\\enterprisecertificates",
    u"software\\microsoft\\msmq",
    u"software\\microsoft\\non-driver signing",
    u"software\\microsoft\\ras",
    u"software\\microsoft\\software\\microsoft\\shared tools\\msinfo",
    u"software\\microsoft\\systemcertificates",
    u"software\\microsoft\\termservlicensing",
    u"software\\microsoft\\transactionserver",
    u"software\\microsoft\\windows\\currentversion\\control panel\\cursors\\schemes",
    u"software\\microsoft\\windows\\currentversion\\group policy",
    u"software\\microsoft\\windows\\currentversion\\policies",
    u"software\\microsoft\\windows\\currentversion\\setup",
    u"software\\microsoft\\windows\\currentversion\\telephony\\locations",
    u"software\\microsoft\\windows nt\\currentversion\\fontdpi",
    u"software\\microsoft\\windows nt\\currentversion\\fontmappper",
    u"software\\microsoft\\windows nt\\currentversion\\fonts",
    u"software\\microsoft\\windows nt\\currentversion\\fontsubstitutes",
    u"software\\microsoft\\windows nt\\currentversion\\networkcards",
    u"software\\microsoft\\windows nt\\currentversion\\perflib",
    u"software\\microsoft\\windows nt\\currentversion\\ports",
    u"software\\microsoft\\windows nt\\currentversion\\print",
    u"software\\microsoft\\windows nt\\currentversion\\profilelist",
    u"software\\microsoft\\windows nt\\currentversion\\time zones",
    u"software\\policies",
    u"software\\registeredappilcations",
};
constexpr std::u16string_view kSharedLocalMachineB[] = {
    u"software\\classes",
    u"software\\classes\\appid",
    u"software\\classes\\hcp",
    u"software\\clients",
    u"software\\microsoft\\com3",
    u"software\\microsoft\\cryptography\\calais\\current",
    u"software\\microsoft\\cryptography\\calais\\readers",
    u"software\\microsoft\\cryptography\\services",
    u"software\\microsoft\\ctf\\systemshared",
    u"software\\microsoft\\ctf\\tip",
    u"software\\microsoft\\dfs",
    u"software\\microsoft\\driver signing",
    u"software\\microsoft\\enterprisecertificates",
    u"software\\microsoft\\eventsystem",
    u"software\\microsoft\\msmq",
    u"software\\microsoft\\non-driver signing",
    u"software\\microsoft\\notepad\\defaultfonts",
    u"software\\microsoft\\ole",
    u"software\\microsoft\\ras",
    u"software\\microsoft\\rpc",
    u"software\\microsoft\\software\\microsoft\\shared tools\\msinfo",
    u"software\\microsoft\\systemcertificates",
    u"software\\microsoft\\termservlicensing",
    u"software\\microsoft\\transactionserver",
    u"software\\microsoft\\windows\\currentversion\\app paths",
    u"software\\microsoft\\windows\\currentversion\\control panel\\cursors\\schemes",
    u"software\\microsoft\\windows\\currentversion\\explorer\\autoplayhandlers",
    u"software\\microsoft\\windows\\currentversion\\explorer\\driveicons",
    u"software\\microsoft\\windows\\currentversion\\explorer\\kindmap",
    u"software\\microsoft\\windows\\currentversion\\group policy",
    u"software\\microsoft\\windows\\currentversion\\policies",
    u"software\\microsoft\\windows\\currentversion\\previewhandlers",
    u"software\\microsoft\\windows\\currentversion\\setup",
    u"software\\microsoft\\windows\\currentversion\\telephony\\locations",
    u"software\\microsoft\\windows nt\\currentversion\\console",
    u"software\\microsoft\\windows nt\\currentversion\\fontdpi",
    u"software\\microsoft\\windows nt\\currentversion\\fontlink",
    u"software\\microsoft\\windows nt\\currentversion\\fontmappper",
    u"software\\microsoft\\windows nt\\currentversion\\fonts",
    u"software\\microsoft\\windows nt\\currentversion\\fontsubstitutes",
    u"software\\microsoft\\windows nt\\currentversion\\gre_initialize",
    u"software\\microsoft\\windows nt\\currentversion\\image file execution options",
    u"software\\microsoft\\windows nt\\currentversion\\language pack",
    u"software\\microsoft\\windows nt\\currentversion\\networkcards",
    u"software\\microsoft\\windows nt\\currentversion\\perflib",
    u"software\\microsoft\\windows nt\\currentversion\\ports",
    u"software\\microsoft\\windows nt\\currentversion\\print",
    u"software\\microsoft\\windows nt\\currentversion\\profilelist",
    u"software\\microsoft\\windows nt\\currentversion\\time zones",
    u"software\\policies",
    u"software\\registeredappilcations",
};

constexpr std::u16string_view kRedirectedCurrentUserA[] = {
    u"software\\classes\\appid",
    u"software\\classes\\clsid",
    u"software\\classes\\directshow",
    u"software\\classes\\interface",
    u"software\\classes\\media type",
    u"software\\classes\\mediafoundation",
    u"software\\classes",
};
constexpr std::u16string_view kRedirectedCurrentUserB[] = {
    u"software\\classes\\clsid",           u"software\\classes\\directshow",
    u"software\\classes\\interface",       u"software\\classes\\media type",
    u"software\\classes\\mediafoundation",
};
constexpr std::u16string_view kRedirectedLocalMachineA[] = {
    u"software\\classes\\appid",
    u"software\\classes\\clsid",
    u"software\\classes\\directshow",
    u"software\\classes\\interface",
    u"software\\classes\\media type",
    u"software\\classes\\mediafoundation",
    u"software\\classes",
    u"software\\clients",
    u"software\\microsoft\\com3",
    u"software\\microsoft\\eventsystem",
    u"software\\microsoft\\notepad\\defaultfonts",
    u"software\\microsoft\\ole",
    u"software\\microsoft\\rpc",
    u"software\\microsoft\\windows\\currentversion\\app paths",
    u"software\\microsoft\\windows\\currentversion\\explorer\\autoplayhandlers",
    u"software\\microsoft\\windows\\currentversion\\explorer\\driveicons",
    u"software\\microsoft\\windows\\currentversion\\explorer\\kindmap",
    u"software\\microsoft\\windows\\currentversion\\previewhandlers",
    u"software\\microsoft\\windows nt\\currentversion\\console",
    u"software\\microsoft\\windows nt\\currentversion\\fontlink",
    u"software\\microsoft\\windows nt\\currentversion\\gre_initialize",
    u"software\\microsoft\\windows nt\\currentversion\\image file execution options",
    u"software\\microsoft\\windows nt\\currentversion\\language pack",
    u"software",
};
constexpr std::u16string_view kRedirectedLocalMachineB[] = {
    u"software\\classes\\clsid",           u"software\\classes\\directshow",
    u"software\\classes\\interface",       u"software\\classes\\media type",
    u"software\\classes\\mediafoundation", u"software",
};

template <std::size_t kCount>
std::span<const std::u16string_view> Entries(const std::u16string_view (&table)[kCount]) {
  return table;
}

}  // namespace

// Both tests pick their table by root key and version group the same way; other roots have
// no entries.
std::span<const std::u16string_view> RegistryLocationEntries(RegistryLocationList list,
                                                             RegistryRoot root, OsClass osClass) {
  const bool groupA = InGroupA(osClass);
  const bool shared = list == RegistryLocationList::kShared;
  if (root == RegistryRoot::kCurrentUser) {
    if (shared) return groupA ? Entries(kSharedCurrentUserA) : Entries(kSharedCurrentUserB);
    return groupA ? Entries(kRedirectedCurrentUserA) : Entries(kRedirectedCurrentUserB);
  }
  if (root == RegistryRoot::kLocalMachine) {
    if (shared) return groupA ? Entries(kSharedLocalMachineA) : Entries(kSharedLocalMachineB);
    return groupA ? Entries(kRedirectedLocalMachineA) : Entries(kRedirectedLocalMachineB);
  }
  return {};
}

bool IsSharedRegistryLocation(RegistryRoot root, std::u16string_view subkey, OsClass osClass) {
  return AnyMatches(RegistryLocationEntries(RegistryLocationList::kShared, root, osClass), subkey);
}

bool IsRedirectedRegistryLocation(RegistryRoot root, std::u16string_view subkey, OsClass osClass) {
  return AnyMatches(RegistryLocationEntries(RegistryLocationList::kRedirected, root, osClass),
                    subkey);
}

bool NeedsWow64View(RegistryRoot root, std::u16string_view subkey, OsClass osClass) {
  return !IsSharedRegistryLocation(root, subkey, osClass) &&
         IsRedirectedRegistryLocation(root, subkey, osClass);
}

OsClass ClassifyWindowsVersion(unsigned major, unsigned minor, bool workstation) {
  if (major == 5 && minor == 1) return 0;
  if (major == 5 && minor == 2) return 1;
  if (major == 6 && minor == 0) return workstation ? 3 : 2;
  if (major == 6 && minor == 1) return workstation ? 4 : 5;
  return std::nullopt;
}

}  // namespace velmora
