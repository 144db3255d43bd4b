#!/usr/bin/env python3
"""Turns the digest benchmarks into figure lines.

Usage: bench_digests.py <digests_bench binary> [<output of digests_bench_win32.exe>]

Prints, with two decimals:
  figure md5_vs_openssl = X          our MD5 throughput over OpenSSL's, the lower of 16 KiB / 1 MiB
  figure sha1_vs_openssl = X         the same for SHA-1
  figure fingerprint_vs_digests = X  ComputeFileDigests time over the sum of the three digests
                                     it cannot avoid (whole-file MD5 and SHA-1, section MD5)
and, given the Windows run's output, its MD5 and SHA-1 throughput over the native OpenSSL
throughput measured here (the lower of 16 KiB / 1 MiB):
  figure md5_win32_vs_openssl = X
  figure sha1_win32_vs_openssl = X
"""

import json
import re
import subprocess
import sys

REPETITIONS = 5
SIZES = {"16k": 16 << 10, "1m": 1 << 20}


def run_benchmarks(binary):
    command = [
        binary,
        "--benchmark_format=json",
        f"--benchmark_repetitions={REPETITIONS}",
        "--benchmark_min_time=0.2",
        "--benchmark_enable_random_interleaving=true",
    ]
    result = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True)
    return json.loads(result.stdout)["benchmarks"]


def best_runs(benchmarks):
    """The fastest repetition of each benchmark: its time in ns and its bytes a second."""
    best = {}
    for entry in benchmarks:
        if entry.get("run_type", "iteration") != "iteration" or entry.get("error_occurred"):
            continue
        name = entry.get("run_name", entry["name"])
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry["time_unit"]]
        run = (entry["real_time"] * scale, entry["bytes_per_second"])
        if name not in best or run[0] < best[name][0]:
            best[name] = run
    return best


def throughput(best, name):
    if name not in best:
        sys.exit(f"bench_digests: benchmark {name} did not run")
    return best[name][1]


def elapsed(best, name):
    if name not in best:
        sys.exit(f"bench_digests: benchmark {name} did not run")
    return best[name][0]


def read_win32_output(path):
    values = {}
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            match = re.match(r"\s*(\w+)\s*=\s*([0-9.eE+-]+)\s*$", line)
            if match:
                values[match.group(1)] = float(match.group(2))
    return values


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    best = best_runs(run_benchmarks(sys.argv[1]))

    def lower_ratio(ours, theirs):
        return min(
            throughput(best, f"{ours}/{size}") / throughput(best, f"{theirs}/{size}")
            for size in SIZES.values()
        )

    print(f"figure md5_vs_openssl = {lower_ratio('BM_Md5', 'BM_Md5OpenSsl'):.2f}")
    print(f"figure sha1_vs_openssl = {lower_ratio('BM_Sha1', 'BM_Sha1OpenSsl'):.2f}")
    unavoidable = (
        elapsed(best, "BM_WholeFileMd5")
        + elapsed(best, "BM_WholeFileSha1")
        + elapsed(best, "BM_FirstSectionMd5")
    )
    print(f"figure fingerprint_vs_digests = {elapsed(best, 'BM_FileDigests') / unavoidable:.2f}")

    if len(sys.argv) == 3:
        win32 = read_win32_output(sys.argv[2])
        for digest, reference in (("md5", "BM_Md5OpenSsl"), ("sha1", "BM_Sha1OpenSsl")):
            ratios = []
            for label, size in SIZES.items():
                key = f"{digest}_{label}_mbps"
                if key not in win32:
                    sys.exit(f"bench_digests: {key} missing from {sys.argv[2]}")
                # The Windows program counts MB as 10^6 bytes.
                ratios.append(win32[key] * 1e6 / throughput(best, f"{reference}/{size}"))
            print(f"figure {digest}_win32_vs_openssl = {min(ratios):.2f}")


if __name__ == "__main__":
    main()
