"""A guard over the shipped database: no record names a location of Windows itself or of
mainstream software (deny_locations.txt), and every record is one the packer and the scanner
take."""

import sys
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools"))

import curate_traces as ct  # noqa: E402

DENY_LIST = Path(__file__).with_name("deny_locations.txt")
SHIPPED = REPO / "resources" / "traces.txt"
# Wine's own builds of Windows' DLLs and programs: their names are Windows' file names too.
WINE_LIBRARIES = [Path("/usr/lib/i386-linux-gnu/wine/i386-windows"),
                  Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")]
SYSTEM_FOLDERS = {"", "system", "system32", "syswow64", "system32\\drivers", "syswow64\\drivers",
                  "system32\\wbem", "syswow64\\wbem", "system32\\drivers\\etc", "ntds",
                  "system32\\spool\\prtprocs\\x64", "system32\\spool\\prtprocs\\w32x86"}
RUN_KEYS = {
    r"hkey_local_machine\software\microsoft\windows\currentversion\run",
    r"hkey_local_machine\software\microsoft\windows\currentversion\runonce",
    r"hkey_current_user\software\microsoft\windows\currentversion\run",
    r"hkey_current_user\software\microsoft\windows\currentversion\runonce",
}


def read_deny_list(path):
    sections = {}
    current = None
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], set())
        else:
            current.add(line.casefold())
    return sections


def inside(key, parent):
    return key.startswith(parent + "\\")


class DenyList:
    def __init__(self, sections, extra_system_files=()):
        self.keys = set(sections["keys"])
        self.keys |= {rf"hkey_local_machine\system\currentcontrolset\services\{name}"
                      for name in sections["services"]}
        for ext_id in sections["extensions"]:
            for key in sections["allowed-keys"]:
                if key.endswith("\\extensions"):
                    self.keys.add(f"{key}\\{ext_id}")
        self.vendor_keys = sections["vendor-keys"]
        self.allowed_keys = sections["allowed-keys"]
        self.values = sections["values"]
        self.run_values = sections["run-values"]
        self.system_files = sections["system-files"] | set(extra_system_files)
        self.vendor_folders = sections["vendor-folders"]
        self.extensions = sections["extensions"]

    def problem(self, record):
        """Why a shipped record names a denied location, or None."""
        fields = record.split("|")
        if fields[0] == "6":
            token, _, rest = fields[2].partition("+\\")
            parts = rest.casefold().split("\\")
            folders, name = parts[:-1], parts[-1]
            if token == "systemroot" and "\\".join(folders) in SYSTEM_FOLDERS \
                    and name in self.system_files:
                return "a file of Windows in a system folder"
            if any(folder in self.vendor_folders for folder in folders):
                return "a file in a folder of mainstream software"
            return None
        if fields[0] != "7":
            return None
        key = (fields[2] + fields[3]).casefold()
        value = fields[4].casefold()
        if any(part in self.extensions for part in key.split("\\")):
            return "a browser's own extension"
        if not value:
            if any(key == denied or inside(denied, key) for denied in self.keys):
                return "a key of Windows or mainstream software, or a key above one"
            if any(inside(key, vendor) for vendor in self.vendor_keys) and not any(
                    inside(key, allowed) for allowed in self.allowed_keys):
                return "a key inside a mainstream vendor's key"
            return None
        if f"{key}|{value}" in self.values:
            return "a value of Windows"
        if key in RUN_KEYS and value in self.run_values:
            return "an autostart value of Windows or mainstream software"
        return None


def wine_file_names():
    names = set()
    for folder in WINE_LIBRARIES:
        if folder.is_dir():
            names |= {path.name.casefold() for path in folder.iterdir()}
    return names


def shipped_records():
    for line in SHIPPED.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            yield line


class ShippedDatabase(unittest.TestCase):
    def setUp(self):
        self.deny = DenyList(read_deny_list(DENY_LIST), wine_file_names())

    def test_no_record_names_a_location_of_windows_or_mainstream_software(self):
        problems = [f"{self.deny.problem(r)}: {r}" for r in shipped_records()
                    if self.deny.problem(r)]
        self.assertEqual(problems, [], "\n".join(problems[:50]))

    def test_every_record_is_valid_and_shipped_once(self):
        records = list(shipped_records())
        problems = [(ct.record_problem(r), r) for r in records if ct.record_problem(r)]
        self.assertEqual(problems, [])
        locations = [r.split("|", 2)[2].casefold() for r in records]
        self.assertEqual(len(locations), len(set(locations)), "a location is shipped twice")

    def test_the_guard_catches_what_it_is_for(self):
        cases = [
            r"7|X|HKEY_LOCAL_MACHINE|\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|",
            r"7|X|HKEY_LOCAL_MACHINE|\SOFTWARE\Google|",
            r"7|X|HKEY_CURRENT_USER|\Software\Microsoft\Office\Outlook|",
            r"7|X|HKEY_LOCAL_MACHINE|\SYSTEM\CurrentControlSet\Services\Spooler|",
            r"7|X|HKEY_LOCAL_MACHINE|\SOFTWARE\Google\Chrome\Extensions"
            r"\mhjfbmdgcfjbbpaeojofohoefgiehjai|",
            r"7|X|HKEY_CURRENT_USER|\Software\Microsoft\Windows\CurrentVersion\Run|OneDrive",
            r"7|X|HKEY_LOCAL_MACHINE|\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon|Shell",
            r"6|X|systemroot+\System32\svchost.exe",
            r"6|X|programfilesdir+\Google\Update\GoogleUpdate.exe",
            r"6|X|systemroot+\System32\drivers\etc\hosts",
            r"6|X|systemroot+\System32\oci.dll",
            r"6|X|programfilesdir+\SolarWinds\Orion\SolarWinds.Orion.Core.BusinessLayer.dll",
        ]
        for record in cases:
            with self.subTest(record=record):
                self.assertIsNotNone(self.deny.problem(record))
        allowed = [
            r"7|X|HKEY_LOCAL_MACHINE|\SOFTWARE\Google\Chrome\Extensions"
            r"\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|",
            r"7|X|HKEY_LOCAL_MACHINE|\SYSTEM\CurrentControlSet\Services\CsPower|",
            r"7|X|HKEY_CURRENT_USER|\Software\Microsoft\Windows\CurrentVersion\Run|evilupd",
            r"6|X|systemroot+\System32\mscorscvs.exe",
        ]
        for record in allowed:
            with self.subTest(record=record):
                self.assertIsNone(self.deny.problem(record))


if __name__ == "__main__":
    unittest.main()
