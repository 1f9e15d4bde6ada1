#!/usr/bin/python3
"""Runs one benchmark executable of two builds in turn, round by round, and prints for each benchmark
the median and range of its CPU time per iteration in each build and the ratio of the medians, with
any counter it reports (peak_MB, file_KB).

    /usr/bin/python3 bench/compare_builds.py BEFORE-BUILD AFTER-BUILD EXECUTABLE FILTER [--rounds 5]

for instance `compare_builds.py build-before build-rel export_bench 'BM_InventoryPdf10k$|Bare'`. Each
round runs both builds once, the first of the two turning each round, and a run is one repetition of
every benchmark the filter selects. The load average is printed before and after.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def run(build, executable, pattern):
    # The benchmarks print their own console report, so the figures are read from the JSON file.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = [os.path.join(build, "bench", executable), f"--benchmark_filter={pattern}",
                   f"--benchmark_out={out.name}", "--benchmark_out_format=json"]
        env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
        done = subprocess.run(command, capture_output=True, text=True, env=env, check=False)
        if done.returncode != 0:
            sys.exit(f"{' '.join(command)} failed ({done.returncode}):\n{done.stderr}")
        return json.load(out)["benchmarks"]


def spread(values, digits=1):
    return (f"{statistics.median(values):.{digits}f} "
            f"({min(values):.{digits}f} to {max(values):.{digits}f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("executable")
    parser.add_argument("filter")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    with open("/proc/loadavg") as f:
        print("load average before:", f.read().strip())
    builds = [args.before, args.after]
    found = {}
    for r in range(args.rounds):
        for build in builds[r % 2:] + builds[:r % 2]:
            for b in run(build, args.executable, args.filter):
                found.setdefault(b["name"], {}).setdefault(build, []).append(b)
    for name, by_build in found.items():
        print(f"\n{name}: CPU ms per iteration, median (min to max) of {args.rounds}")
        for build in builds:
            runs = by_build.get(build, [])
            if not runs:
                print(f"  {build:14} (not in this build)")
                continue
            line = f"  {build:14} {spread([b['cpu_time'] for b in runs])}"
            for counter in ("peak_MB", "file_KB"):
                if counter in runs[0]:
                    line += f"  {counter} {spread([b[counter] for b in runs])}"
            print(line)
        if all(build in by_build for build in builds):
            medians = [statistics.median(b["cpu_time"] for b in by_build[build]) for build in builds]
            print(f"  after / before: {medians[1] / medians[0]:.2f}x")
    with open("/proc/loadavg") as f:
        print("\nload average after:", f.read().strip())


if __name__ == "__main__":
    main()
