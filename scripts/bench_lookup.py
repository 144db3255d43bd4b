#!/usr/bin/env python3
"""Runs the lookup benchmark and prints its figures: request_build_vs_compress (assembling the
request document of 2,000 file sections over zlib's compress of the result) and
answer_scan_vs_memchr (scanning a 10 MB answer received in 1,024-byte chunks over one memchr
pass for LF over the same bytes); fastest repetitions, interleaved at random."""
import json
import subprocess
import sys


def main() -> int:
    out = subprocess.run(
        [sys.argv[1], "--benchmark_format=json", "--benchmark_repetitions=10",
         "--benchmark_enable_random_interleaving=true"],
        check=True, capture_output=True, text=True).stdout
    fastest = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        if run.get("error_occurred"):
            print(f"bench: {run['run_name']} failed: {run.get('error_message')}", file=sys.stderr)
            return 1
        name = run["run_name"]
        fastest[name] = min(fastest.get(name, float("inf")), run["real_time"])
    build = fastest["BM_BuildRequestDocument"] / fastest["BM_CompressRequestDocument"]
    scan = fastest["BM_ScanAnswer"] / fastest["BM_MemchrLineFeeds"]
    print(f"figure request_build_vs_compress = {build:.3f}")
    print(f"figure answer_scan_vs_memchr = {scan:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
