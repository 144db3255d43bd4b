#!/usr/bin/env python3
"""Makes the shipped hash lists from the public data sets (see NOTICE):

  known_bad.csv  hash,name,source   malware MD5/SHA-1 and the malicious and vulnerable drivers
  allowed.csv    hash,source        benign hashes often listed by mistake, empty-file hashes

Usage: curate.py DATASETS_DIR OUT_DIR. Names are printable ASCII; a known-vulnerable
driver is named Riskware.VulnerableDriver.<Name> (medium risk in the scanner), everything
else keeps a name that gives high risk.
"""
import csv
import json
import re
import sys


def clean_name(text):
    name = re.sub(r"[^A-Za-z0-9_.\-/]", "_", text.strip())
    return name.strip("._") or "Unnamed"


def driver_name(tags, fallback):
    first = (tags.split(",")[0] if tags else "").strip()
    if first.lower().endswith(".sys"):
        first = first[:-4]
    return clean_name(first or fallback)


def hashes_of(cell):
    return [h.strip().lower() for h in cell.split(",") if re.fullmatch(r"\s*[0-9a-fA-F]{32}(?:[0-9a-fA-F]{8})?\s*", h)]


def main():
    src, out = sys.argv[1], sys.argv[2]
    bad = {}

    for row in csv.DictReader(open(f"{src}/malware-hashes/eset_hashes.csv", newline="")):
        if row["hash_type"] not in ("md5", "sha1"):
            continue
        # The detection name as the set gives it, else the family or campaign folder.
        name = row["eset_detection"].strip() or row["eset_ioc_folder"].strip()
        name = clean_name(name)
        if name.lower().startswith("riskware.") or name.lower() == "heuristic.hiddenmodule":
            name = "Malware." + name
        bad.setdefault(row["hash"].lower(), (name, "eset-malware-ioc"))

    csv.field_size_limit(1 << 30)
    for row in csv.DictReader(open(f"{src}/malware-hashes/loldrivers.csv", newline="")):
        base = driver_name(row["Tags"], row["Id"][:8])
        if row["Category"] == "malicious":
            name = "MaliciousDriver." + base
        elif row["Category"] == "vulnerable driver":
            name = "Riskware.VulnerableDriver." + base
        else:
            continue
        for column in ("KnownVulnerableSamples_MD5", "KnownVulnerableSamples_SHA1"):
            for h in hashes_of(row[column]):
                # A malicious row wins over a vulnerable one for the same file.
                if h not in bad or name.startswith("MaliciousDriver."):
                    bad[h] = (name[:259], "loldrivers")

    allowed = {}
    for file, source in (("ti-falsepositives.list.json", "misp-ti-falsepositives"),
                         ("common-ioc-false-positive.list.json", "misp-common-ioc-false-positive"),
                         ("empty-hashes.list.json", "misp-empty-hashes")):
        for h in json.load(open(f"{src}/benign-hashes/{file}"))["list"]:
            if re.fullmatch(r"[0-9a-fA-F]{32}|[0-9a-fA-F]{40}", h):
                allowed.setdefault(h.lower(), source)

    with open(f"{out}/known_bad.csv", "w", newline="") as f:
        f.write("hash,name,source\n")
        for h in sorted(bad):
            f.write(f"{h},{bad[h][0]},{bad[h][1]}\n")
    with open(f"{out}/allowed.csv", "w", newline="") as f:
        f.write("hash,source\n")
        for h in sorted(allowed):
            f.write(f"{h},{allowed[h]}\n")
    both = set(bad) & set(allowed)
    print(f"known_bad {len(bad)}, allowed {len(allowed)}, on both (allowed wins) {len(both)}")


if __name__ == "__main__":
    main()
