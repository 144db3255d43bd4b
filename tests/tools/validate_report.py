"""Validates reports against docs/report.schema.json: the sample the core tests write, and
(optionally) reports given on the command line. A report the schema should refuse is
checked too, so a schema that accepts everything cannot pass.

    validate_report.py <schema> --core-tests <velmora_core_tests> --work <dir> [report ...]
"""
import argparse
import copy
import json
import os
import pathlib
import subprocess
import sys

import jsonschema


def file_location_with_view(report):
    for detection in report["detections"]:
        for location in detection["locations"]:
            if location["kind"] == "file":
                location["view"] = 32
                return True
    return False


def missing_counter(report):
    del report["found"]["objects"]
    return True


def unknown_outcome(report):
    report["lookup"] = "perhaps"
    return True


def removed_although_excluded(report):
    for detection in report["detections"]:
        for location in detection["locations"]:
            if "excluded" in location:
                location["cleaning"] = "removed"
                return True
    return False


# Each takes a report, breaks it and says whether it could.
BREAKAGES = (
    ("an excluded location that was removed", removed_although_excluded),
    ("a file location with a view", file_location_with_view),
    ("a missing counter", missing_counter),
    ("an unknown lookup outcome", unknown_outcome),
)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("schema")
    parser.add_argument("--core-tests")
    parser.add_argument("--work", default=".")
    parser.add_argument("reports", nargs="*")
    args = parser.parse_args()

    schema = json.loads(pathlib.Path(args.schema).read_text(encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    reports = [pathlib.Path(r) for r in args.reports]
    if args.core_tests:
        work = pathlib.Path(args.work)
        work.mkdir(parents=True, exist_ok=True)
        sample = work / "sample_report.json"
        subprocess.run([args.core_tests, "--gtest_filter=ScanReport.WritesSample"], check=True,
                       stdout=subprocess.DEVNULL,
                       env=dict(os.environ, VELMORA_REPORT_SAMPLE=str(sample)))
        reports.append(sample)

    failed = False
    for path in reports:
        report = json.loads(path.read_text(encoding="utf-8"))
        errors = sorted(validator.iter_errors(report), key=lambda e: list(e.path))
        for error in errors:
            print(f"{path}: {'/'.join(map(str, error.path))}: {error.message}")
        failed |= bool(errors)
        # The same report broken in ways the schema must notice.
        for name, breaks in BREAKAGES:
            broken = copy.deepcopy(report)
            if breaks(broken) and validator.is_valid(broken):
                print(f"{path}: the schema accepts {name}")
                failed = True
    if failed:
        return 1
    print(f"{len(reports)} report(s) valid")
    return 0


if __name__ == "__main__":
    sys.exit(main())
