#!/usr/bin/env python3
"""Runs the trace load benchmark and prints its figures:
load_vs_uncompress (the fastest load over the fastest uncompress of the record block alone,
repetitions interleaved at random so that both see the same machine) and load_peak_mib (the
peak heap of one load)."""
import json
import subprocess
import sys


def main() -> int:
    binary = sys.argv[1]
    out = subprocess.run(
        [binary, "--benchmark_format=json", "--benchmark_repetitions=15",
         "--benchmark_enable_random_interleaving=true"],
        check=True, capture_output=True, text=True).stdout
    fastest = {}
    peak = 0.0
    for run in json.loads(out)["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        name = run["run_name"]
        fastest[name] = min(fastest.get(name, float("inf")), run["real_time"])
        if name.startswith("BM_LoadPeakHeap"):
            peak = max(peak, run["peak_mib"])
    ratio = fastest["BM_LoadTraceDatabase"] / fastest["BM_UncompressRecordBlock"]
    print(f"figure load_vs_uncompress = {ratio:.2f}")
    print(f"figure load_peak_mib = {peak:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
