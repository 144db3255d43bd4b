"""The curation rules of tools/curate_traces.py as tables of cases: what each rule leaves out,
what it turns into records, and how sources meet."""

import sys
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools"))

import curate_traces as ct  # noqa: E402


def outcome(function, *args):
    """The result of a rule, or "left out: <rule>"."""
    try:
        return function(*args)
    except ct.LeftOut as reason:
        return f"left out: {reason}"


def extension_row(**fields):
    row = {"EXTID": "a" * 32, "EXTID-NAME": "Some Coupon Helper", "THREAT-TYPE": "adware",
           "OWNERSHIP-TRANSFER": "0", "TPCI-IDENTITY": "", "TPCI-VERIFY": "2", "NOTES": "",
           "CONFIRM-MAL": "1", "TPCI-BEHAVIORAL": "", "SOURCE": "", "BROWSER": "chrome"}
    row.update(fields)
    return row


class FileLocations(unittest.TestCase):
    CASES = [
        # (location as the source gives it, "contains" fragment, expected)
        (r"%APPDATA%\Control\Control.js", False, r"appdata+\Control\Control.js"),
        (r"%LocalAppData%\Config\qt.exe", False, r"localappdata+\Config\qt.exe"),
        (r"%windir%\\Help\\intel.chm", False, r"systemroot+\Help\intel.chm"),
        (r"%WINDIR%\system32\mscorscvs.exe", False, r"systemroot+\system32\mscorscvs.exe"),
        (r"%USERPROFILE%\AppData\Roaming\Sessions\SMInit.exe", False,
         r"appdata+\Sessions\SMInit.exe"),
        (r"C:\Users\admin\AppData\Local\Temp\a1.exe", False, r"temp+\a1.exe"),
        (r"C:\ProgramData\DRM\CLR\CLR.exe", False, r"commonappdata+\DRM\CLR\CLR.exe"),
        (r"C:\Documents and Settings\bob\Application Data\x1.dll", False, r"appdata+\x1.dll"),
        (r"AppData\Local\Temp\notepad1.exe", True, r"temp+\notepad1.exe"),
        (r"\All Users\Application Data\libssp-0.dll", True, r"commonappdata+\libssp-0.dll"),
        # Left out.
        ("/etc/cron.hourly/cron.sh", False, "left out: not a Windows path"),
        ("/Library/LaunchAgents/com.x.plist", False, "left out: not a Windows path"),
        ("svcfilter.dll", False, "left out: bare file name"),
        (r"C:\Users\dev\source\repos\Loader\Release\Loader.pdb", False, "left out: build path"),
        (r"D:\Work\implant\x.exe", False, "left out: build path or another drive"),
        (r"%WINDIR%\System32\svchost.exe", False,
         "left out: imitates a file of Windows in a system folder"),
        (r"%WINDIR%\SysWOW64\drivers\Rundll32.exe", False,
         "left out: imitates a file of Windows in a system folder"),
        (r"%APPDATA%\Spotify\Spotify.exe", False,
         "left out: inside a folder of Windows or mainstream software"),
        (r"%ProgramFiles(X86)%\Adobe\Acrobat Reader DC\Reader\Update\armsvc.exe", False,
         "left out: inside a folder of Windows or mainstream software"),
        (r"%LocalAppData%\%RAND%\NvSmartMax.dll", False,
         "left out: not concrete (placeholder, wildcard or folder)"),
        (r"%ProgramFiles%\testabc123\ ", False,
         "left out: not concrete (placeholder, wildcard or folder)"),
        (r"%PUBLIC%\doc.exe", False, "left out: no location token for the folder"),
        (r"C:\Users\Public\doc.exe", False, "left out: no location token for the folder"),
        (r"Messenger\BIN\msmsgs.exe", True, "left out: fragment, not a full location"),
        (r"%APPDATA%\Привет\x.exe", False, "left out: not representable in Windows-1252"),
        (r"%TEMP%\readme.txt", False, "left out: generic file name"),
    ]

    def test_cases(self):
        for raw, fragment, expected in self.CASES:
            with self.subTest(raw=raw):
                self.assertEqual(outcome(ct.to_token_path, raw, fragment), expected)

    def test_a_path_with_windows_1252_letters_is_kept_unchanged(self):
        self.assertEqual(ct.to_token_path(r"%APPDATA%\Café\ré.exe"), r"appdata+\Café\ré.exe")


class RegistryLocations(unittest.TestCase):
    KEYS = [
        (r"HKLM\SYSTEM\ControlSet001\services\CsPower",
         ("key", "HKEY_LOCAL_MACHINE", r"\SYSTEM\CurrentControlSet\services\CsPower")),
        (r"HKCU\Software\EpicNet Inc.\CloudNet\\",
         ("key", "HKEY_CURRENT_USER", r"\Software\EpicNet Inc.\CloudNet")),
        (r"HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\App\AppX1",
         ("key", "HKEY_LOCAL_MACHINE", r"\SOFTWARE\App\AppX1")),
        (r"HKCU\Software\Classes\CLSID\{49cbb1c7-97d1-485a-9ec1-a26065633066}",
         ("key", "HKEY_CURRENT_USER",
          r"\Software\Classes\CLSID\{49CBB1C7-97D1-485A-9EC1-A26065633066}")),
        (r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run\BirthdayReminder",
         ("value", "HKEY_LOCAL_MACHINE", r"\Software\Microsoft\Windows\CurrentVersion\Run",
          "BirthdayReminder")),
        (r"HKLM\SYSTEM\CurrentControlSet\Services\Spooler", "left out: a service of Windows"),
        (r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run",
         "left out: a key of Windows or mainstream software"),
        (r"HKCU\Software\Google\Chrome", "left out: a key of Windows or mainstream software"),
        (r"HKLM\SYSTEM\CurrentControlSet\Control\Print\Monitors\X",
         "left out: a key outside the known malware-owned places"),
        (r"HKLM\SOFTWARE\Classes\CLSID\{84DA0A92-25E0-11D3-B9F7-00C04F4C8F5D}",
         "left out: a key of Windows or mainstream software"),
        (r"HKU\S-1-5-21-1-2-3-1001\Software\Evil", "left out: a particular user's hive"),
        (r"(HKLM|HKCU)\Software\X", "left out: field separator or control character"),
        (r"Software\Microsoft\ShipTr", "left out: no registry root"),
        (r"HKCU\Software\%USER_NAME%", "left out: not concrete (placeholder, wildcard or folder)"),
    ]
    VALUES = [
        (r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run", "evilupd",
         ("HKEY_CURRENT_USER", r"\Software\Microsoft\Windows\CurrentVersion\Run", "evilupd")),
        (r"HKEY_LOCAL_MACHINE\software\microsoft\drm", "1Extylc8fC5X1PL",
         ("HKEY_LOCAL_MACHINE", r"\software\microsoft\drm", "1Extylc8fC5X1PL")),
        (r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run", "OneDrive",
         "left out: an autostart value of Windows or mainstream software"),
        (r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon", "Shell",
         "left out: a value of a Windows setting"),
        (r"HKCU\Control Panel\Cursors", "AppStarting", "left out: a value of a Windows setting"),
        (r"HKCU\Software\X", "", "left out: default value"),
    ]

    def test_keys(self):
        for raw, expected in self.KEYS:
            with self.subTest(raw=raw):
                self.assertEqual(outcome(ct.key_location, raw), expected)

    def test_values(self):
        for key, value, expected in self.VALUES:
            with self.subTest(key=key, value=value):
                self.assertEqual(outcome(ct.value_location, key, value), expected)

    def test_services_and_tasks(self):
        self.assertEqual(outcome(ct.service_location, "wlanmgr"),
                         ("HKEY_LOCAL_MACHINE", r"\SYSTEM\CurrentControlSet\Services\wlanmgr"))
        self.assertEqual(outcome(ct.service_location, "WinDefend"),
                         "left out: a service of Windows")
        self.assertEqual(outcome(ct.task_location, "GoogleUpdateTask"),
                         "left out: a task of Windows or mainstream software")
        self.assertEqual(outcome(ct.task_location, r"\Microsoft\Windows\Defrag\ScheduledDefrag"),
                         "left out: a task of Windows or mainstream software")


class BrowserExtensions(unittest.TestCase):
    def test_rows_left_out(self):
        cases = [
            (dict(OWNERSHIP_TRANSFER="1"), "sold or hijacked"),
            (dict(THREAT_TYPE="data-theft,click-fraud,ownership-transfer"), "sold or hijacked"),
            (dict(TPCI_IDENTITY="remediated", TPCI_VERIFY="4"), "sold or hijacked"),
            (dict(NOTES="Part of Dec 2024 Cyberhaven supply chain campaign."), "sold or hijacked"),
            (dict(CONFIRM_MAL="0"), "not confirmed malicious"),
            (dict(TPCI_BEHAVIORAL="clean"), "analysed clean"),
        ]
        for fields, rule in cases:
            with self.subTest(fields=fields):
                row = extension_row(**{k.replace("_", "-"): v for k, v in fields.items()})
                self.assertIn(rule, outcome(ct.chrome_mal_ids_row, row))

    def test_family_names(self):
        cases = [
            (extension_row(), "Adware.BrowserExtension.SomeCouponHelper"),
            (extension_row(NOTES="DBX Tecnologia / Grupo OPT WhatsApp automation campaign"),
             "Adware.BrowserExtension.DBXWhatsApp"),
            (extension_row(**{"THREAT-TYPE": "credential-theft,session-hijack"}),
             "Trojan.BrowserExtension.SomeCouponHelper"),
            (extension_row(**{"EXTID-NAME": "“Nyoogle – Custom Logo for Google”"}),
             "Adware.BrowserExtension.NyoogleCustomLogoForGoogle"),
            (extension_row(**{"EXTID-NAME": "Éclair Bénéfice"}),
             "Adware.BrowserExtension.EclairBenefice"),
            # Nothing of the name fits Windows-1252 letters: the report's campaign, else generic.
            (extension_row(**{"EXTID-NAME": "翻译助手"}), "Adware.BrowserExtension.Generic"),
            (extension_row(**{"EXTID-NAME": "UNKNOWN",
                              "SOURCE": "https://awakesecurity.com/GalComm-Appendix-B.txt"}),
             "Adware.BrowserExtension.GalComm"),
        ]
        for row, family in cases:
            with self.subTest(name=row["EXTID-NAME"], notes=row["NOTES"]):
                self.assertEqual(ct.chrome_mal_ids_row(row)[0], family)

    def test_keys_per_browser(self):
        ext_id = "b" * 32
        chrome = ct.Candidate("palant-list", "Adware.BrowserExtension.X", "extension", ext_id)
        self.assertEqual(ct.records_of(chrome, {})[1], [
            rf"HKEY_LOCAL_MACHINE|\SOFTWARE\Google\Chrome\Extensions\{ext_id}|",
            rf"HKEY_CURRENT_USER|\Software\Google\Chrome\Extensions\{ext_id}|",
            rf"HKEY_LOCAL_MACHINE|\SOFTWARE\Microsoft\Edge\Extensions\{ext_id}|",
            rf"HKEY_CURRENT_USER|\Software\Microsoft\Edge\Extensions\{ext_id}|",
        ])
        edge = ct.Candidate("chrome-mal-ids", "Adware.BrowserExtension.X", "extension", ext_id,
                            browsers=("edge",))
        self.assertEqual(len(ct.records_of(edge, {})[1]), 2)

    def test_ids_left_out(self):
        cases = [
            ("mhjfbmdgcfjbbpaeojofohoefgiehjai", {}, "the browser's own extension"),
            ("kgmlodoegkmpfkbepkfhgeldido", {}, "not an extension ID"),
            ("c" * 32, {"c" * 32: "legitimate extension, sold or hijacked, bad only in some "
                                  "versions"}, "sold or hijacked"),
        ]
        for ext_id, withdrawn, rule in cases:
            with self.subTest(ext_id=ext_id):
                candidate = ct.Candidate("sentry", "Adware.BrowserExtension.Generic",
                                         "extension", ext_id)
                self.assertIn(rule, outcome(ct.records_of, candidate, withdrawn))


class Sources(unittest.TestCase):
    def test_the_same_location_from_two_sources_is_shipped_once(self):
        ext_id = "d" * 32
        path = r"%APPDATA%\Evil\e.exe"
        result = ct.curate([
            ct.Candidate("sentry", "Adware.BrowserExtension.Generic", "extension", ext_id),
            ct.Candidate("chrome-mal-ids", "Adware.BrowserExtension.Named", "extension", ext_id),
            ct.Candidate("fireeye", "Trojan.B", "file", r"C:\Users\x\AppData\Roaming\Evil\E.EXE"),
            ct.Candidate("eset", "Trojan.A", "file", path),
        ])
        self.assertEqual(sorted(result.records), ["Adware.BrowserExtension.Named", "Trojan.A"])
        self.assertEqual(len(result.records["Adware.BrowserExtension.Named"]), 4)
        self.assertEqual(result.records["Trojan.A"], [r"6|Trojan.A|appdata+\Evil\e.exe"])
        self.assertEqual(result.left_out["same location already shipped"], 5)

    def test_write_up_items(self):
        text = "\n".join([
            r"- `%APPDATA%\Sun\Javar\x.exe`",
            r"- `reg delete HKLM\SYSTEM\CurrentControlSet\Control\Safeboot\Network\WinDefend /f`",
            r"[HKEY_CURRENT_USER\Software\Classes\CLSID\{A7F7DE86-C5BF-4239-A220-BF7523F5501E}]",
            r"%LOCALAPPDATA%\Microsoft\Mediia (stores C&C address)",
            r"or %windir%\Temp\NPCSJDLFSD",
            r"The dropper writes itself to disk and runs.",
        ])
        self.assertEqual(list(ct.adoc_items(text)), [
            r"%APPDATA%\Sun\Javar\x.exe",
            r"HKEY_CURRENT_USER\Software\Classes\CLSID\{A7F7DE86-C5BF-4239-A220-BF7523F5501E}",
            r"%LOCALAPPDATA%\Microsoft\Mediia",
            r"%windir%\Temp\NPCSJDLFSD",
        ])

    def test_records_the_packer_or_the_scanner_could_not_hold_are_refused(self):
        cases = [
            ("6|A|appdata+\\" + "x" * 260, "longer than 259 characters"),
            ("6|A|appdata+\\Ā.exe", "not representable in Windows-1252"),
            ("6|A|nosuchtoken+\\x.exe", "path is not token+\\relative path"),
            ("7|A|HKLM|\\Software\\X|", "unknown root"),
            ("7|A|HKEY_CURRENT_USER|\\Software\\{abc}|", "GUID not in upper-case braced form"),
            ("6|A|appdata+\\€uro.exe", None),
        ]
        for record, problem in cases:
            with self.subTest(record=record[:40]):
                self.assertEqual(ct.record_problem(record), problem)


@unittest.skipUnless((ct.DEFAULT_DATASETS / "README.md").exists(), "data sets not present")
class Regeneration(unittest.TestCase):
    def test_the_committed_database_is_what_the_tool_makes(self):
        import subprocess
        import tempfile
        with tempfile.TemporaryDirectory() as work:
            output = Path(work) / "traces.txt"
            subprocess.run([sys.executable, str(REPO / "tools" / "curate_traces.py"),
                            "--output", str(output)], check=True, capture_output=True)
            self.assertEqual(output.read_text(encoding="utf-8"),
                             (REPO / "resources" / "traces.txt").read_text(encoding="utf-8"))


if __name__ == "__main__":
    unittest.main()
