#!/usr/bin/python3
"""Opens workshop files in processes of their own (open-cpu), the program's open beside SQLite alone
doing the same work, round by round, and prints for each size the median (min to max) of each side's
CPU and wall time, page faults and memory, the program's ratio to each SQLite side, and how the
program's open grows from one size to the next.

    /usr/bin/python3 bench/compare_opens.py [--build build-bench] [--rounds 7] [--mmap]
        [--sides program,sqlite,sqlite-cache] SIZE=FILE [SIZE=FILE ...]

for instance 10k=/tmp/w10k.sqlite 100k=/tmp/w100k.sqlite 1M=/tmp/w1m.sqlite, made by generate-workshop
(FILE 10000 200 1000, FILE 100000 2000 10000, FILE 1000000 20000 100000). Each round runs every side
on every size once, the sides in an order that turns by one each round, so that a change of load hits
all sides alike. The ratio's range is the one the fastest and slowest rounds allow (the program's least
over the other's most to its most over the other's least). --mmap adds SQLite with the file mapped. The
load average is printed before and after.
"""

import argparse
import os
import statistics
import subprocess
import sys


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed: {done.stderr.strip()}")
    words = done.stdout.split()
    return {words[i]: float(words[i + 1]) for i in range(1, len(words) - 1, 2)}


def spread(values, digits=1):
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f} to {max(values):.{digits}f})"


def ratio(mine, theirs):
    return (f"{statistics.median(mine) / statistics.median(theirs):.2f}x "
            f"({min(mine) / max(theirs):.2f} to {max(mine) / min(theirs):.2f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--mmap", action="store_true")
    parser.add_argument("--sides", default="program,sqlite,sqlite-cache")
    parser.add_argument("files", nargs="+", metavar="SIZE=FILE")
    args = parser.parse_args()
    executable = os.path.join(args.build, "bench", "open-cpu")
    sides = args.sides.split(",") + (["sqlite-mmap"] if args.mmap else [])
    files = [f.split("=", 1) for f in args.files]

    print(f"load before: {load()}")
    results = {(size, side): [] for size, _ in files for side in sides}
    for r in range(args.rounds):
        order = sides[r % len(sides):] + sides[:r % len(sides)]
        for size, path in files:
            for side in order:
                results[(size, side)].append(run([executable, side, path]))
    print(f"load after: {load()}")

    for size, _ in files:
        print(f"\n{size}, median (min to max) of {args.rounds}:")
        for side in sides:
            got = results[(size, side)]
            print(f"  {side:13} cpu {spread([g['cpu_ms'] for g in got])} ms, "
                  f"wall {spread([g['wall_ms'] for g in got])} ms, "
                  f"faults {spread([g['minflt'] for g in got], 0)}, "
                  f"peak {spread([g['peak_MB'] for g in got])} MB, "
                  f"after {spread([g['rss_after_MB'] for g in got])} MB")
        if "program" in sides:
            mine = results[(size, "program")]
            for side in sides:
                if side == "program":
                    continue
                theirs = results[(size, side)]
                print(f"  program / {side}: cpu {ratio([g['cpu_ms'] for g in mine], [g['cpu_ms'] for g in theirs])}, "
                      f"wall {ratio([g['wall_ms'] for g in mine], [g['wall_ms'] for g in theirs])}")
    for side in sides:
        for (small, _), (large, _) in zip(files, files[1:]):
            a = [g["cpu_ms"] for g in results[(small, side)]]
            b = [g["cpu_ms"] for g in results[(large, side)]]
            w = [g["wall_ms"] for g in results[(small, side)]]
            x = [g["wall_ms"] for g in results[(large, side)]]
            print(f"{side} {small} to {large}: cpu {ratio(b, a)}, wall {ratio(x, w)}")


if __name__ == "__main__":
    main()
