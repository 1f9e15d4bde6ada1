#!/usr/bin/env python3
"""Five copies of the program on one workshop file at a person's pace, with a backup program reading it
now and then for up to 8 s (longer than the program's 5 s wait for a lock): the share of calls refused,
by cause, with the program's wait for another program's lock and without it (the wait set to 0 ms, as
the program was before it waited). The material saves go through the Materials window itself.

    bench/copies_at_pace.py build-rel/bench/pace-copy [--seconds 20] [--runs 3] [--wal]

Each run makes a fresh workshop, starts the backup reader and five copies (pace-copy run), and checks
afterwards that every stock is its start minus the receipts the copies reported booked, that every
saved cost and description holds a value some copy was told was saved (or the start value where none
was), and that the engine's integrity check finds the file whole. Prints each run and, per mode, the
median share of refused calls with its range over the runs, and the refusals by cause; a call refused
for a lock counts as "lock (backup)" where a backup read that lasted longer than the wait held the file
when the call gave up, and as "lock (copies)" otherwise. Runs take `--seconds` each, both modes
`--runs` times: 2 x 3 x 20 s by default.
"""
import argparse
import json
import random
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

COPIES = 5
START_STOCK = 1_000_000
START_COST = 2.0


def backup_reader(path, stop, seed, holds):
    """Reads the whole file in one transaction every 2 to 6 s and holds the read 0.02 to 8 s, as a backup
    tool copying the file does; some reads outlast the program's wait for a lock. Notes each read's
    (begin, end) in ms of the wall clock in `holds`."""
    rnd = random.Random(seed)
    conn = sqlite3.connect(path, isolation_level=None, timeout=30)
    while not stop.wait(rnd.uniform(2, 6)):
        conn.execute("BEGIN")
        for (table,) in conn.execute("SELECT name FROM sqlite_master WHERE type = 'table'").fetchall():
            conn.execute(f'SELECT * FROM "{table}"').fetchall()
        began = time.time() * 1000  # the read lock is held from the first SELECT on
        time.sleep(rnd.uniform(0.02, 8))
        conn.execute("COMMIT")
        holds.append((began, time.time() * 1000))
    conn.close()


def lock_cause(refusal, holds, wait_ms):
    """Whether a call refused for a lock was held off by a backup read longer than the wait: such a read
    held the file at the moment the call gave up."""
    ended = refusal[3]
    if any(e - b > wait_ms and b <= ended <= e + 50 for b, e in holds):
        return "lock (backup)"
    return "lock (copies)"


def one_run(copy, seconds, wait_ms, wal, seed):
    with tempfile.TemporaryDirectory() as folder:
        path = str(Path(folder) / "shared.sqlite")
        subprocess.run([copy, "init", path] + (["wal"] if wal else []), check=True)
        stop = threading.Event()
        holds = []
        # A daemon, so that a run that fails never leaves the script waiting for the reader at its exit.
        reader = threading.Thread(target=backup_reader, args=(path, stop, seed, holds), daemon=True)
        reader.start()
        procs = [subprocess.Popen([copy, "run", path, str(seconds), str(wait_ms), str(seed * 10 + i)],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                 for i in range(COPIES)]
        results = []
        try:
            for p in procs:
                # A copy runs `seconds` plus at most a lock wait or two; one that does not end is
                # reported, not waited for without end, and so is one that ends without its figures.
                try:
                    out, err = p.communicate(timeout=seconds + 120)
                except subprocess.TimeoutExpired:
                    sys.exit(f"a copy (pid {p.pid}) did not end within {seconds + 120} s")
                try:
                    results.append(json.loads(out))
                except ValueError:
                    sys.exit(f"a copy (pid {p.pid}) ended with status {p.returncode} and no figures: "
                             + err.strip()[-500:])
        finally:
            for q in procs:
                if q.poll() is None:
                    q.kill()
            stop.set()
        reader.join()
        calls, refused, causes, sold = {}, {}, {}, {}
        costs, notes = {}, {}
        for r in results:
            for k, n in r["calls"].items():
                calls[k] = calls.get(k, 0) + n
            for refusal in r["refusals"]:
                k, cause = refusal[0], refusal[1]
                if cause == "lock":
                    cause = f"{k} {lock_cause(refusal, holds, wait_ms)}"
                causes[cause] = causes.get(cause, 0) + 1
                # A save whose list could not be reloaded after it was saved all the same.
                if cause != "reload":
                    refused[k] = refused.get(k, 0) + 1
            for m, n in r["sold"].items():
                sold[int(m)] = sold.get(int(m), 0) + n
            for m, cost in r["saved_costs"]:
                costs.setdefault(m, set()).add(cost)
            for p, note in r["saved_descriptions"]:
                notes.setdefault(p, set()).add(note)
        conn = sqlite3.connect(path)
        stocks = dict(conn.execute("SELECT id, current_stock FROM materials").fetchall())
        held_costs = dict(conn.execute("SELECT id, cost_per_unit FROM materials").fetchall())
        held_notes = dict(conn.execute("SELECT id, coalesce(description, '') FROM projects").fetchall())
        integrity = conn.execute("PRAGMA integrity_check").fetchone()[0]
        conn.close()
        lost = [m for m, stock in stocks.items() if stock != START_STOCK - sold.get(m, 0)]
        lost += [f"cost of material {m}" for m, c in held_costs.items() if c not in costs.get(m, {START_COST})]
        lost += [f"description of project {p}" for p, d in held_notes.items() if d not in notes.get(p, {""})]
        if integrity != "ok":
            lost.append(f"integrity check: {integrity}")
        return calls, refused, causes, lost


def share(refused, calls, kinds):
    n = sum(calls.get(k, 0) for k in kinds)
    return 100.0 * sum(refused.get(k, 0) for k in kinds) / n if n else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("copy")
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--wal", action="store_true")
    args = parser.parse_args()
    groups = {"all": None, "saves": ["save"], "receipts": ["receipt"], "reads": ["read", "open"],
              "lines": ["line"]}
    modes = {"no wait (before)": 0, "5 s wait (after)": 5000}
    figures = {mode: {g: [] for g in groups} for mode in modes}
    for run in range(args.runs):
        for mode, wait_ms in modes.items():
            calls, refused, causes, lost = one_run(args.copy, args.seconds, wait_ms, args.wal, 1000 + run)
            line = []
            for g, kinds in groups.items():
                value = share(refused, calls, kinds or list(calls))
                figures[mode][g].append(value)
                line.append(f"{g} {value:5.1f} %")
            print(f"run {run + 1} {mode:17}: {sum(calls.values()):4d} calls, refused: " + ", ".join(line) +
                  f"; by cause {dict(sorted(causes.items()))}; values not matching what was reported done: {len(lost)}",
                  flush=True)
            if lost:
                sys.exit("not as the copies were told: " + ", ".join(map(str, lost[:10])))
    print(f"\nrefused calls, median [min, max] over {args.runs} runs of {args.seconds} s, five copies"
          f"{' (WAL)' if args.wal else ''}:")
    for mode in modes:
        cells = [f"{g} {statistics.median(v):.1f} % [{min(v):.1f}, {max(v):.1f}]" for g, v in figures[mode].items()]
        print(f"  {mode:17}: " + "; ".join(cells))


if __name__ == "__main__":
    main()
