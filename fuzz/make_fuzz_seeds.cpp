// Writes the seed corpora of the fuzz targets that are not plain text: trace containers,
// record texts with every kind of record, module images with version resources, the skin
// configuration and string tables as UTF-16, and inputs laid out for the targets that cut
// their input into fields. The output is committed under fuzz/corpus/; run it again (with
// the source folder and that folder) when a format changes.
//
//   make_fuzz_seeds <source folder> <corpus folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pe_fixture.h"
#include "core/version_fixture.h"
#include "tools/text_conversion.h"
#include "tools/tool_files.h"
#include "tools/trace_container_writer.h"

namespace {

using velmora::tools::Bytes;
namespace fs = std::filesystem;

fs::path gCorpus;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path folder = gCorpus / target;
  fs::create_directories(folder);
  if (!velmora::tools::WriteFile((folder / name).c_str(), bytes)) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (folder / name).c_str());
    std::exit(1);
  }
}

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Utf16(const Bytes& utf8) {
  Bytes out;
  velmora::tools::ConversionError error;
  velmora::tools::Utf8ToTextResource(utf8, {false, false}, out, error);
  return out;
}

Bytes Utf16(std::u16string_view text) {
  Bytes out;
  for (char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

// The lines of a text that fit `size` bytes: the readers scan the whole text for every key,
// so a whole configuration would make a target run a few times a second.
Bytes Head(const Bytes& text, std::size_t size) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size() && i < size; ++i) {
    if (text[i] == '\n') end = i + 1;
  }
  return Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end));
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records of every kind the checks read, CR LF after each.
const char* const kRecords[] = {
    "6|Adware.Sample|programfilesdir+\\Sample\\sample.exe",
    "6|Adware.Sample|commonfilesdir+\\Sample\\common.dll",
    "6|Trojan.Temp|temp+\\x.exe",
    "6|Trojan.Profile|userprofile+\\Start Menu\\x.lnk",
    "6|Trojan.AppData|appdata+\\Roaming\\x.dat",
    "6|Trojan.Literal|C:\\Windows\\system32\\bad.dll",
    "6|Trojan.Unknown|nosuchtoken+\\x.exe",
    "7|Adware.Key|HKEY_LOCAL_MACHINE|\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run|",
    "7|Adware.Value|HKEY_LOCAL_MACHINE|\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run|Sample",
    "7|Adware.Classes|HKEY_LOCAL_MACHINE|\\SOFTWARE\\Classes\\CLSID\\{00000000-0001}|",
    "7|Adware.Ole|HKEY_LOCAL_MACHINE|\\Software\\Microsoft\\OLE|Sample",
    "7|Adware.Services|HKEY_LOCAL_MACHINE|\\SYSTEM\\CurrentControlSet\\Services\\sample|",
    "7|Adware.User|HKEY_CURRENT_USER|\\Software\\Classes\\CLSID\\{x}|",
    "7|Adware.UserRun|HKEY_CURRENT_USER|\\Software\\Microsoft\\Windows\\CurrentVersion\\Run|x",
    "7|Adware.Root|HKEY_CLASSES_ROOT|\\CLSID\\{x}|",
    "7|Adware.Users|HKEY_USERS|\\S-1-5-18\\Software\\x|",
    "7|Adware.Config|HKEY_CURRENT_CONFIG|\\Software\\x|",
    "7|Broken.Root|HKEY_NOWHERE|\\Software|",
    "7|Broken.Subkey|HKEY_LOCAL_MACHINE||",
    "7|Broken.NoRoot",
    "7|Spaced|HKEY_LOCAL_MACHINE \\SOFTWARE\\x|",
    "5|Other.Type|ignored",
    "no delimiter at all",
};

Bytes RecordText() {
  std::string text;
  for (const char* record : kRecords) text += std::string(record) + "\r\n";
  return FromText(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <source folder> <corpus folder>\n");
    return 64;
  }
  const fs::path source = argv[1];
  gCorpus = argv[2];
  Bytes skin, english, german, russian;
  velmora::tools::ReadFile((source / "resources/skin_config.ini").c_str(), skin);
  velmora::tools::ReadFile((source / "resources/strings/en_US.ini").c_str(), english);
  velmora::tools::ReadFile((source / "resources/strings/de_DE.ini").c_str(), german);
  velmora::tools::ReadFile((source / "resources/strings/ru_RU.ini").c_str(), russian);
  if (skin.empty() || english.empty() || german.empty() || russian.empty()) {
    std::fprintf(stderr, "make_fuzz_seeds: resources not found under %s\n", argv[1]);
    return 1;
  }
  // The skin configuration's sections both, a text box and the font blocks; the string
  // tables' first sections.
  const auto from = [&skin](const std::string& key, std::size_t size) {
    const std::string text(skin.begin(), skin.end());
    const std::size_t start = text.rfind('\n', text.find(key)) + 1;
    return Head(Bytes(skin.begin() + static_cast<std::ptrdiff_t>(start), skin.end()), size);
  };
  const Bytes general = Head(skin, 120);
  skin = Join(Join(Join(general, from("[GUI]", 400)), from("WarningTextX", 250)),
              from("InfoFont", 300));
  english = Head(english, 1500);
  german = Head(german, 1500);
  russian = Head(russian, 1500);

  // The trace database: containers and record texts (the target packs a text itself).
  const Bytes records = RecordText();
  Write("trace_database_fuzz", "records.txt", records);
  Write("trace_database_fuzz", "container.bin", velmora::BuildTraceContainer(records));
  Write("trace_database_fuzz", "lf_nul_and_long.txt",
        FromText(std::string("6|a|b\n\n7|n|HKEY_CURRENT_USER|\\Software\\x|\r\n\r\n6|nul|") + '\0' +
                 "hidden\r\n6|long|" + std::string(300, 'x') + "\r\n6|end|no line end"));
  Write("trace_database_fuzz", "empty_lines.txt", FromText("\r\n\r\n\r\r\n\n\r\n"));

  // The configuration readers: the first byte picks a name out of the text.
  Write("config_reader_fuzz", "skin_config.bin", Join({0x83}, Utf16(skin)));
  Write("config_reader_fuzz", "strings_en.bin", Join({6}, Utf16(english)));
  Write("config_reader_fuzz", "strings_de.bin", Join({9}, Utf16(german)));
  Write("config_reader_fuzz", "escapes.bin",
        Join({5}, Utf16(u"[GUI]\r\nInfo=a\\nb\\\\c\\rd\\\r\n[General]\r\nRefer=x\r\n"
                        u"LastUpdate=120227-001057\r\nInfoFontSize=-12\r\nDefaultExit= +3\r\n")));

  Write("language_table_fuzz", "tables.bin",
        Join(Join(Utf16(english), Utf16(german)), Bytes{7, 4, 9, 4, 2, 1, 7, 4}));
  Write("language_table_fuzz", "russian.bin", Join(Utf16(russian), {25, 4, 3}));

  // Module images with version resources, and the resources alone.
  namespace vf = velmora::version_fixture;
  const Bytes english1 = vf::VersionInfo({{0x0409, 0x04b0}}, {{u"040904b0",
                                                               {{u"CompanyName", u"Quintaro"},
                                                                {u"FileDescription", u"Sample"},
                                                                {u"ProductName", u"Sample"},
                                                                {u"LegalCopyright", u"(c)"},
                                                                {u"FileVersion", u"1.2.3.4"}}}});
  const Bytes twoLanguages =
      vf::VersionInfo({{0x0407, 0x04e4}, {0x0409, 0x04b0}},
                      {{u"040704e4", {{u"CompanyName", u"Firma"}, {u"FileVersion", u"1.0"}}},
                       {u"040904b0", {{u"CompanyName", u"Company"}, {u"FileVersion", u"1.0"}}}});
  Write("version_resource_fuzz", "resource.bin", english1);
  Write("version_resource_fuzz", "resource_two.bin", twoLanguages);
  Write("version_resource_fuzz", "image.exe", vf::ImageWith({{0x0409, english1}}));
  Write("version_resource_fuzz", "image_two.exe",
        vf::ImageWith({{0x0407, twoLanguages}, {0x0409, english1}}));
  Write("version_resource_fuzz", "image_plus.exe", vf::ImageWith({{0, english1}}, true));
  // The last eight bytes are the thread's, interface, user's and system languages.
  Write("version_resource_fuzz", "image_german_user.exe",
        Join(vf::ImageWith({{0x0409, english1}, {0x0407, twoLanguages}}),
             Bytes{0x07, 0x04, 0x07, 0x04, 0x07, 0x04, 0x09, 0x04}));

  // Images for the digests, one with a usable first section and one without.
  namespace pf = velmora::pe_fixture;
  pf::Layout layout;
  layout.fileSize = 1024;
  layout.sections = {{0, 0}, {0x180, 0x200}};
  Write("file_digests_fuzz", "image.exe", pf::BuildImage(layout));
  layout.sections = {{0x1000, 0x200}};
  layout.fileSize = 700;
  Write("file_digests_fuzz", "cut_section.exe", pf::BuildImage(layout));

  // Images for the catalog hash: signed (the table at the end), unsigned of both lengths, PE32+.
  for (const bool plus : {false, true}) {
    pf::Layout image;
    image.fileSize = 0x800;
    image.optionalHeaderSize = plus ? 0xf0 : 0xe0;
    image.sections = {{0x200, 0x400}};
    Bytes bytes = pf::BuildImage(image);
    pf::SetCertificateTable(bytes, image, plus, plus ? 0 : 0x700, plus ? 0 : 0x100);
    Write("catalog_hash_fuzz", plus ? "unsigned_plus.dll" : "signed.dll", bytes);
  }
  pf::Layout unaligned;
  unaligned.fileSize = 0x7fd;
  unaligned.sections = {{0x200, 0x400}};
  Bytes unalignedBytes = pf::BuildImage(unaligned);
  pf::SetCertificateTable(unalignedBytes, unaligned, false, 0, 0);
  Write("catalog_hash_fuzz", "unaligned.dll", unalignedBytes);

  // The tools' texts: sources as they are edited.
  Write("tool_text_fuzz", "records.txt",
        Join({2},
             FromText("# comment\n\n" +
                      std::string(reinterpret_cast<const char*>(records.data()), records.size()) +
                      "6|Caf\xc3\xa9|\xe2\x82\xac\\x\n")));
  Write("tool_text_fuzz", "skin_config.ini", Join({3}, skin));
  Write("tool_text_fuzz", "strings_de.ini", Join({0}, Join({0xEF, 0xBB, 0xBF}, german)));
  Write("tool_text_fuzz", "strings_ru.ini", Join({1}, russian));
  Write("tool_text_fuzz", "faults.txt",
        Join({2}, FromText("ok\n\xc0\xaf\n\xed\xa0\x80\n\xf4\x90\x80\x80\nA\rB\n\xe2\x82")));

  // Command lines: the user's language (two bytes), a prefix length, then the line.
  Write("command_line_fuzz", "german.bin", FromText(std::string("\x07\x04\x00-l=DEU -d", 12)));
  Write("command_line_fuzz", "options.bin",
        FromText("\x09\x04\x03"
                 "ab/-L=FRA\\ld x"));
  Write("command_line_fuzz", "unknown.bin", FromText("\x19\x04\x01 x -l=RUSxx -D -l=ZZZ"));
  Write("command_line_fuzz", "switches.bin",
        FromText("\x07\x04\x08-l=DEU /Scan /clean /restorepoint /log=\"C:\\My Logs\\x.log\" "
                 "/report=C:\\data\\r.json /quiet /service=lookup.example:8080 -d /x"));

  // Formats with every conversion; the argument kinds and numbers come from the last bytes.
  Write("format_text_fuzz", "scanned.bin",
        Join(Utf16(u"Scanned %d of %d: %s (%%) %x %"), Bytes{0x15, 0x80, 0x00, 0x05, 0x02, 0xFF}));
  Write("format_text_fuzz", "texts.bin",
        Join(Utf16(u"text\\ more %s%s%d%d%%d"), Bytes{0x40, 0x03, 0x01, 0x0A}));

  // The targets that cut their input into fields: a spread of byte values.
  Bytes spread;
  for (int i = 0; i < 256; ++i) spread.push_back(static_cast<std::uint8_t>(i * 37));
  for (const char* target :
       {"location_tokens_fuzz", "drive_path_fuzz", "certificate_info_fuzz", "language_table_fuzz"})
    Write(target, "spread.bin", spread);
  Bytes paths;
  for (int i = 0; i < 200; ++i) paths.push_back(static_cast<std::uint8_t>(i % 11 == 0 ? 0 : i));
  Write("drive_path_fuzz", "paths.bin", paths);
  Write("location_tokens_fuzz", "paths.bin", paths);
  Write(
      "certificate_info_fuzz", "key.bin",
      Join(FromText(std::string("\x30\x82\x01\x0a\x02\x82\x01\x01\x00\xc3", 10)), Bytes(24, 0x5a)));
  return 0;
}
