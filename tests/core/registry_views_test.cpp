// The registry view rules: which trace locations are looked up again in the 64-bit view.
#include "traces/registry_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Each row states two separate facts about a location, whether it is shared and whether it is
// redirected, and the answer that follows from them. A second lookup is needed only for a location
// that is redirected and not shared.
TEST(RegistryViews, NeedsWow64View) {
  constexpr auto kHklm = RegistryRoot::kLocalMachine;
  constexpr auto kHkcu = RegistryRoot::kCurrentUser;
  struct Case {
    RegistryRoot root;
    // Relative to the root, without the root's name. The letter case differs between rows because
    // the match ignores it.
    std::u16string_view subkey;
    // A class from 0 to 5, or nullopt for a Windows version without one; VersionClasses shows
    // which version gives which.
    OsClass osClass;
    bool shared, redirected, needs;
  };
  // Take the local machine's CLSID rows. For class 4 the shared table holds software\classes and
  // the redirected one software\classes\clsid, so both facts are true, shared wins and no second
  // lookup is needed. For class 3 the shared table has nothing below software\classes but hcp, so
  // the location is redirected only and the lookup is needed.
  const Case cases[] = {
      {kHklm, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 4, false, true, true},
      {kHklm, u"SYSTEM\\CurrentControlSet\\Services\\x", 4, false, false, false},
      // Windows 7 shares the classes ("software\classes" is tried first); Vista redirects them.
      {kHklm, u"SOFTWARE\\Classes\\CLSID\\{x}", 4, true, true, false},
      {kHklm, u"SOFTWARE\\Classes\\CLSID\\{x}", 3, false, true, true},
      {kHklm, u"SOFTWARE\\Classes\\CLSID\\{x}", 5, true, true, false},
      {kHklm, u"SOFTWARE\\Classes\\CLSID\\{x}", 0, false, true, true},
      // No separator needed after the matched prefix.
      {kHklm, u"software\\classesXYZ", 4, true, true, false},
      {kHklm, u"Software\\Microsoft\\OLE", 3, false, true, true},
      {kHklm, u"Software\\Microsoft\\OLE", 4, true, true, false},
      {kHklm, u"software\\microsoft\\windows nt\\currentversion\\fontmappper\\x", 0, true, true,
       false},
      {kHklm, u"SOFTWARE\\Policies\\x", 1, true, true, false},
      {kHkcu, u"Software\\Classes\\CLSID\\{x}", 4, true, true, false},
      {kHkcu, u"Software\\Classes\\CLSID\\{x}", 2, true, true, false},
      {kHkcu, u"Software\\Bad", 0, true, false, false},
      {kHkcu, u"Environment", 4, false, false, false},
      // Another version uses the group of Windows 7.
      {kHklm, u"SOFTWARE\\Classes\\CLSID\\{x}", std::nullopt, true, true, false},
      {kHklm, u"SOFTWARE\\Bad", std::nullopt, false, true, true},
      {RegistryRoot::kClassesRoot, u"CLSID\\{x}", 3, false, false, false},
      {RegistryRoot::kUsers, u"S-1-5-18\\Software", 3, false, false, false},
  };
  for (const Case& c : cases) {
    // The subkeys in the table are ASCII, so copying them unit by unit into a narrow string for
    // the message loses nothing.
    const std::string label(c.subkey.begin(), c.subkey.end());
    EXPECT_EQ(IsSharedRegistryLocation(c.root, c.subkey, c.osClass), c.shared) << label;
    EXPECT_EQ(IsRedirectedRegistryLocation(c.root, c.subkey, c.osClass), c.redirected) << label;
    EXPECT_EQ(NeedsWow64View(c.root, c.subkey, c.osClass), c.needs) << label;
  }
}

// The eight tables as the product's design lists them, entry by entry and in order.
struct ExpectedTable {
  // Shared and redirected entries are separate tables and may both match one subkey. For the
  // current user in the later group, software\classes\clsid is a redirected entry and also starts
  // with the shared entry software.
  RegistryLocationList list;
  RegistryRoot root;
  // True for the tables of classes 0 to 3, false for those of 4, 5 and nullopt; InGroupA makes the
  // same split.
  bool groupA;
  // Lower-case prefixes without a closing separator. The views point into string literals, which
  // last as long as the program, so nothing here owns the text.
  std::vector<std::u16string_view> entries;
};

// Two lists, two roots and two groups give 2 * 2 * 2 = 8 tables. They are built on the first call
// and handed out by reference, so the nested loops below can call this freely without copying. A
// table for a further root would also have to be taken out of the check for empty lists in
// EveryTableEntryInOrder.
const std::vector<ExpectedTable>& ExpectedTables() {
  // Both redirected tables of the local machine end with plain software, so any subkey starting
  // with that is redirected and the shared table decides about the second lookup. For the current
  // user it is the other way round: software is shared in both groups, so no second lookup is ever
  // needed there. Order and spelling, fontmappper included, are compared with the product's
  // tables, so an entry changed on one side alone fails the test.
  static const std::vector<ExpectedTable> tables = {
      {RegistryLocationList::kShared, RegistryRoot::kCurrentUser, true, {u"software"}},
      {RegistryLocationList::kShared,
       RegistryRoot::kCurrentUser,
       false,
       {u"software\\classes\\appid", u"software\\classes", u"software"}},
      {RegistryLocationList::kShared,
       RegistryRoot::kLocalMachine,
       true,
       {u"software\\classes\\hcp",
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
        u"software\\registeredappilcations"}},
      {RegistryLocationList::kShared,
       RegistryRoot::kLocalMachine,
       false,
       {u"software\\classes",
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
        u"software\\registeredappilcations"}},
      {RegistryLocationList::kRedirected,
       RegistryRoot::kCurrentUser,
       true,
       {u"software\\classes\\appid", u"software\\classes\\clsid", u"software\\classes\\directshow",
        u"software\\classes\\interface", u"software\\classes\\media type",
        u"software\\classes\\mediafoundation", u"software\\classes"}},
      {RegistryLocationList::kRedirected,
       RegistryRoot::kCurrentUser,
       false,
       {u"software\\classes\\clsid", u"software\\classes\\directshow",
        u"software\\classes\\interface", u"software\\classes\\media type",
        u"software\\classes\\mediafoundation"}},
      {RegistryLocationList::kRedirected,
       RegistryRoot::kLocalMachine,
       true,
       {u"software\\classes\\appid",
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
        u"software"}},
      {RegistryLocationList::kRedirected,
       RegistryRoot::kLocalMachine,
       false,
       {u"software\\classes\\clsid", u"software\\classes\\directshow",
        u"software\\classes\\interface", u"software\\classes\\media type",
        u"software\\classes\\mediafoundation", u"software"}},
  };
  return tables;
}

// Includes the three roots that have no table, for which each of the three answers must be false.
constexpr RegistryRoot kAllRoots[] = {RegistryRoot::kClassesRoot, RegistryRoot::kCurrentUser,
                                      RegistryRoot::kLocalMachine, RegistryRoot::kUsers,
                                      RegistryRoot::kCurrentConfig};
// One value for each class and nullopt, so that both groups are covered completely.
const OsClass kAllClasses[] = {0, 1, 2, 3, 4, 5, std::nullopt};

// The check for a value comes first because reading an empty optional is undefined. An
// unclassified version therefore lands in the same group as 4 and 5.
bool InGroupA(OsClass osClass) { return osClass && *osClass <= 3; }

// Cuts each UTF-16 unit to one char, which keeps ASCII text intact. The registry entries here are
// ASCII, so comparing and printing the narrow form is enough.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(RegistryViews, EveryTableEntryInOrder) {
  // A table dropped from the list would otherwise just make the loops below check less, without a
  // failure.
  ASSERT_EQ(ExpectedTables().size(), 8u);
  for (const ExpectedTable& table : ExpectedTables()) {
    for (OsClass osClass : kAllClasses) {
      // A table is compared once for each class of its group: four times for group A, three times
      // for the other. This also shows that the classes within a group get the same entries.
      if (InGroupA(osClass) != table.groupA) continue;
      const auto actual = RegistryLocationEntries(table.list, table.root, osClass);
      // Has to stop the test on a mismatch, because the loop runs to the size of actual while it
      // also indexes table.entries. In the message, -1 stands for nullopt.
      ASSERT_EQ(actual.size(), table.entries.size())
          << static_cast<int>(table.list) << " " << static_cast<int>(table.root) << " "
          << osClass.value_or(-1);
      for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(Narrow(actual[i]), Narrow(table.entries[i])) << "entry " << i;
    }
  }
  // These roots have no entries in either list, whatever the class, so nothing below them counts
  // as shared or redirected.
  for (RegistryRoot root :
       {RegistryRoot::kClassesRoot, RegistryRoot::kUsers, RegistryRoot::kCurrentConfig}) {
    for (OsClass osClass : kAllClasses) {
      EXPECT_TRUE(RegistryLocationEntries(RegistryLocationList::kShared, root, osClass).empty());
      EXPECT_TRUE(
          RegistryLocationEntries(RegistryLocationList::kRedirected, root, osClass).empty());
    }
  }
}

// The three answers against a plain prefix match over the expected tables, for subkeys made
// from every entry: as listed, in capitals, with a part after it, and one character short.
TEST(RegistryViews, AnswersFollowTheTables) {
  // Starts with an empty subkey and one outside software. Neither begins with any entry, so they
  // must give false for each root and class.
  std::vector<std::u16string> subkeys = {u"", u"system\\currentcontrolset"};
  for (const ExpectedTable& table : ExpectedTables()) {
    for (std::u16string_view entry : table.entries) {
      std::u16string upper(entry);
      // Changes a to z only and needs no locale, unlike toupper, which is not made for 16-bit
      // units.
      std::transform(upper.begin(), upper.end(), upper.begin(), [](char16_t c) {
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
      });
      // For software\classes the four forms are software\classes, SOFTWARE\CLASSES\Sub,
      // software\classesx and software\classe. The last one no longer matches its own entry but
      // can still match a shorter one, here software, so the expected answer is worked out by
      // listed and not assumed to be false.
      subkeys.emplace_back(entry);
      subkeys.push_back(upper + u"\\Sub");
      subkeys.push_back(std::u16string(entry) + u"x");
      // The entries are not empty, so size() - 1 cannot wrap around.
      subkeys.emplace_back(entry.substr(0, entry.size() - 1));
    }
  }
  // The reference answer, found by scanning the expected tables from start to end. One hit is
  // enough, so the order of the entries plays no part here; EveryTableEntryInOrder checks that. A
  // root without tables falls through to false.
  const auto listed = [](RegistryLocationList list, RegistryRoot root, OsClass osClass,
                         std::u16string_view subkey) {
    std::u16string lowered(subkey);
    // The entries are in lower case, so the subkey has to be lowered before it is compared;
    // otherwise the forms in capitals would never match.
    for (char16_t& c : lowered) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    for (const ExpectedTable& table : ExpectedTables()) {
      if (table.list != list || table.root != root || table.groupA != InGroupA(osClass)) continue;
      for (std::u16string_view entry : table.entries) {
        // Compares characters only and does not look for a separator, so software\classesx counts
        // as lying under software\classes.
        if (std::u16string_view(lowered).starts_with(entry)) return true;
      }
    }
    return false;
  };
  for (RegistryRoot root : kAllRoots) {
    for (OsClass osClass : kAllClasses) {
      for (const std::u16string& subkey : subkeys) {
        const bool shared = listed(RegistryLocationList::kShared, root, osClass, subkey);
        const bool redirected = listed(RegistryLocationList::kRedirected, root, osClass, subkey);
        const std::string label = Narrow(subkey) + " root " +
                                  std::to_string(static_cast<int>(root)) + " class " +
                                  std::to_string(osClass.value_or(-1));
        // ASSERT ends the test at the first wrong answer. With four subkeys per entry, five roots
        // and seven classes, one wrong table entry could otherwise print a great many failures.
        ASSERT_EQ(IsSharedRegistryLocation(root, subkey, osClass), shared) << label;
        ASSERT_EQ(IsRedirectedRegistryLocation(root, subkey, osClass), redirected) << label;
        // Shared takes precedence where both lists match, since both views then show the same key
        // and a second lookup would find the same thing again.
        ASSERT_EQ(NeedsWow64View(root, subkey, osClass), !shared && redirected) << label;
      }
    }
  }
}

TEST(RegistryViews, VersionClasses) {
  // The numbers do not follow the flag evenly: for 6.0 false gives 2 and true gives 3, while for
  // 6.1 true gives 4 and false gives 5. The split between the groups therefore falls between 6.0
  // and 6.1, whatever the flag.
  EXPECT_EQ(ClassifyWindowsVersion(5, 1, true), 0);
  EXPECT_EQ(ClassifyWindowsVersion(5, 2, false), 1);
  EXPECT_EQ(ClassifyWindowsVersion(6, 0, false), 2);
  EXPECT_EQ(ClassifyWindowsVersion(6, 0, true), 3);
  EXPECT_EQ(ClassifyWindowsVersion(6, 1, true), 4);
  EXPECT_EQ(ClassifyWindowsVersion(6, 1, false), 5);
  // Versions 6.2 and 10.0 get nullopt and not the highest class. The lookups then use the same
  // tables as for classes 4 and 5.
  EXPECT_EQ(ClassifyWindowsVersion(6, 2, true), std::nullopt);
  EXPECT_EQ(ClassifyWindowsVersion(10, 0, true), std::nullopt);
}

}  // namespace
}  // namespace velmora
