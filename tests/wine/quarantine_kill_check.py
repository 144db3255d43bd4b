#!/usr/bin/env python3
"""After a cleaning run killed at some moment: every planted location is either still there
or listed in a quarantine manifest whose item file is complete; never gone without a copy.
Read from outside, from the prefix's registry files and file system.

  quarantine_kill_check.py <prefix> <records> [--all-present]

--all-present: after the restore, every planted location must be there again."""
import json
import os
import re
import sys

prefix, records = sys.argv[1], sys.argv[2]
all_present = "--all-present" in sys.argv[3:]
drive = os.path.join(prefix, "drive_c")


def registry(name):
    """Key paths (lower case) mapped to their value names (lower case), from a Wine .reg file."""
    keys = {}
    current = None
    with open(os.path.join(prefix, name), encoding="utf-8", errors="replace") as text:
        for line in text:
            header = re.match(r"^\[(.*)\] \d+", line)
            if header:
                current = header.group(1).replace("\\\\", "\\").lower()
                keys[current] = set()
                continue
            value = re.match(r'^"((?:[^"\\]|\\.)*)"=', line)
            if current is not None and value:
                keys[current].add(value.group(1).replace("\\\\", "\\").lower())
            elif current is not None and line.startswith("@="):
                keys[current].add("")
    return keys


machine = registry("system.reg")
# This program is 32-bit: under WOW64 its HKLM\SOFTWARE is the Wow6432Node branch.
wow = os.environ.get("VELMORA_WINE_PREFIX", "64") == "64"


def machine_key(subkey):
    path = subkey.lstrip("\\").lower()
    if wow and path.startswith("software\\"):
        path = "software\\wow6432node\\" + path[len("software\\"):]
    return path


planted = []
for line in open(records, encoding="utf-8"):
    line = line.strip()
    if not line or line.startswith("#"):
        continue
    fields = line.split("|")
    if fields[1].startswith("Views."):
        continue  # the last round's, checked there
    if fields[0] == "6":
        path = fields[2]
        present = os.path.isfile(os.path.join(drive, path[3:].replace("\\", "/")))
        planted.append((path, present))
    else:
        key = machine_key(fields[3])
        if fields[4]:
            location = "HKEY_LOCAL_MACHINE" + fields[3] + "\\" + fields[4]
            present = fields[4].lower() in machine.get(key, set())
        else:
            location = "HKEY_LOCAL_MACHINE" + fields[3]
            # The whole tree: the key, its subkey and their values. A run stopped inside a
            # tree's removal leaves a part of it: that needs the copy as much as a gone one.
            present = key in machine and (key + "\\sub") in machine and "data" in machine[key]
            if not present and (key in machine or (key + "\\sub") in machine):
                print(f"partly removed: {location}")
        planted.append((location, present))

folder = os.path.join(drive, "ProgramData", "Quintaro", "Velmora", "Quarantine")
saved = {}
if os.path.isdir(folder):
    for name in sorted(os.listdir(folder)):
        if not (name.startswith("run-") and name.endswith(".json")):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as text:
            manifest = json.load(text)  # a renamed manifest is always whole
        for item in manifest["items"]:
            stored = os.path.join(folder, item["stored"])
            complete = (os.path.isfile(stored) and
                        os.path.getsize(stored) >= item["offset"] + item["storedSize"])
            if complete:
                with open(stored, "rb") as pack:
                    pack.seek(item["offset"])
                    complete = pack.read(8) == b"VQITEM1\n"
            saved[item["location"].lower()] = complete

failures = []
for location, present in planted:
    if all_present and not present:
        failures.append(f"not there after the restore: {location}")
    elif not present and not saved.get(location.lower(), False):
        failures.append(f"removed without a complete copy: {location}")
removed = sum(1 for _, present in planted if not present)
for failure in failures:
    print(failure)
print(f"{len(planted)} planted, {removed} removed, {len(saved)} saved")
sys.exit(1 if failures else 0)
