#!/usr/bin/python3
"""Runs exports in processes of their own, interleaved round by round, and prints the median and range
of each one's CPU time, minor page faults and peak memory: with the program's allocator settings
("program") and with glibc's defaults ("glibc defaults"), and with --peer the inventory PDF also beside
the same report drawn by reportlab (inventory_pdf_reportlab.py).

    /usr/bin/python3 bench/compare_exports.py [--build build-rel] [--rounds 5] [--peer]
        [--exports inventory-pdf,inventory-xlsx] [--defaults | --no-defaults] [-- EXPORT-CPU OPTIONS]

--build given twice (--build build-before --build build-after) runs both builds' export-cpu as sides of
their own, "program build-before" and "program build-after", in the same turning order, for a
comparison of two builds taken in turn; the last lines then give the second over the first.

Each round runs every side once, in an order that turns by one each round, so that a change of load
hits all sides alike. Options after -- go to every export-cpu run ("--workshop 100k --no-list
--warmups 0" for the peak memory of a first document at 100,000 materials). Where export-cpu gives
them, the resident memory before and after the document is printed too. The load average is printed
before and after.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "inventory_pdf_reportlab.py")
WORKSHOP_10K = "tesmor-quorrel-bench-workshop-10k.sqlite"


def parse_line(line):
    """'NAME run N key value key value ...' into a dict of numbers."""
    words = line.split()
    return {words[i]: float(words[i + 1]) for i in range(3, len(words) - 1, 2)}


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    lines = [line for line in done.stdout.splitlines() if " run " in line]
    if done.returncode != 0 or not lines:
        sys.exit(f"{' '.join(command)} failed ({done.returncode}):\n{done.stderr}")
    # With --runs N (passed after --) a process times N documents; it counts with the median of each.
    runs = [parse_line(line) for line in lines]
    return {key: statistics.median(r[key] for r in runs) for key in runs[0]}


def sides_of(args, name):
    sides = []
    for build in args.build:
        program = os.path.join(build, "bench", "export-cpu")
        label = "program" if len(args.build) == 1 else f"program {build}"
        sides.append((label, [program, name] + args.passed))
        if args.defaults:
            label = "glibc defaults" if len(args.build) == 1 else f"glibc defaults {build}"
            sides.append((label, [program, name, "--glibc-defaults"] + args.passed))
    if args.peer and name == "inventory-pdf":
        workshop = os.path.join(tempfile.gettempdir(), WORKSHOP_10K)
        out = os.path.join(tempfile.gettempdir(), "tesmor-quorrel-reportlab-peer.pdf")
        sides.append(("reportlab", ["/usr/bin/python3", PEER, workshop, out]))
    return sides


def spread(values, digits=None):
    # Whole milliseconds for a large document, a tenth for a small one.
    if digits is None:
        digits = 0 if statistics.median(values) >= 100 else 1
    return (f"{statistics.median(values):.{digits}f} "
            f"({min(values):.{digits}f} to {max(values):.{digits}f})")


def report(name, results):
    print(f"\n{name}: median (min to max) of {len(next(iter(results.values())))} runs")
    for side, runs in results.items():
        cpu = [r["cpu_ms"] for r in runs]
        faults = [r["minflt"] for r in runs]
        peak = [r["peak_MB"] for r in runs if "peak_MB" in r]
        line = f"  {side:15} cpu_ms {spread(cpu)}  minflt {spread(faults)}"
        if peak:
            line += f"  peak_MB {spread(peak, 1)}"
        if "user_ms" in runs[0]:
            line += (f"  user_ms {spread([r['user_ms'] for r in runs])}"
                     f"  sys_ms {spread([r['sys_ms'] for r in runs])}")
        print(line)
        # What the process held just before the document and once it was done (and after --pause).
        resident = [key for key in ("rss_before_MB", "rss_after_MB", "rss_later_MB") if key in runs[0]]
        if resident:
            figures = [f"{key} {spread([r[key] for r in runs], 1)}" for key in resident]
            kept = [r["rss_after_MB"] - r["rss_before_MB"] for r in runs]
            print(" " * 19 + "  ".join(figures + [f"kept_MB {spread(kept, 1)}"]))
    medians = {side: statistics.median(r["cpu_ms"] for r in runs) for side, runs in results.items()}
    programs = [side for side in medians if side.startswith("program ")]
    if len(programs) == 2:
        print(f"  {programs[1]} / {programs[0]}: {medians[programs[1]] / medians[programs[0]]:.2f}x")
    for other in ("glibc defaults", "reportlab"):
        if other in medians:
            for side in [s for s in medians if s not in (other, "reportlab")]:
                print(f"  {side} / {other}: {medians[side] / medians[other]:.2f}x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", action="append")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--exports", default="inventory-pdf")
    parser.add_argument("--peer", action="store_true")
    parser.add_argument("--defaults", action=argparse.BooleanOptionalAction, default=True)
    parser.add_argument("passed", nargs="*")
    args = parser.parse_args()
    args.build = args.build or ["build-rel"]
    with open("/proc/loadavg") as f:
        print("load average before:", f.read().strip())
    names = args.exports.split(",")
    # The first run writes the generated workshop; let it do so before anything is timed.
    run(sides_of(args, names[0])[0][1])
    results = {name: {side: [] for side, _ in sides_of(args, name)} for name in names}
    for r in range(args.rounds):
        for name in names:
            sides = sides_of(args, name)
            for side, command in sides[r % len(sides):] + sides[:r % len(sides)]:
                results[name][side].append(run(command))
    for name in names:
        report(name, results[name])
    with open("/proc/loadavg") as f:
        print("\nload average after:", f.read().strip())


if __name__ == "__main__":
    main()
