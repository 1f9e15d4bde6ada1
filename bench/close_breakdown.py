#!/usr/bin/python3
"""Counts the instructions of one spreadsheet export and of the steps of its close(), with callgrind:
the export up to the end of the first writing and its read-back, the second writing and its read-back,
and the comparison with the sweep and removal of the working folder.

    /usr/bin/python3 bench/close_breakdown.py [--build build-rel] EXPORT [-- EXPORT-CPU OPTIONS]

EXPORT is one of export-cpu's spreadsheet exports (inventory-xlsx, invoice-xlsx, ...). export-cpu
writes the document once untimed and once more; callgrind dumps its counts at the start of each
export, after each writing's read-back (SpreadsheetCloseSteps::writeAndReadBack, the first writing's,
then the second's), before the comparison and at the end of close(), and the figures are those of the
second export. A build without the second writing gives the whole export only. Valgrind replaces the allocator and counts no page faults or kernel work, so these are
the program's own instructions, not its time (export-cpu and xlsx_bench time it).
"""

import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile

# Whole signatures: a pattern ending in "*" would also stop at the lambdas inside each export.
EXPORT_FUNCTIONS = {
    "inventory": "ExportManager::ExportInventoryStatusXLSX(QString const&)",
    "low-stock": "ExportManager::ExportLowStockXLSX(QString const&)",
    "invoice": "ExportManager::ExportInvoiceXLSX(long, QString const&)",
    "receipt": "ExportManager::ExportReceiptXLSX(RecordList const&, double, QString const&)",
}


def parts(prefix):
    """(trigger, total, file) of each dump in order, the last one the program's end."""
    found = []
    for name in glob.glob(prefix + ".*") + [prefix]:
        with open(name) as f:
            text = f.read(200000)
        part = re.search(r"^part: (\d+)", text, re.M)
        total = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
        trigger = re.search(r"^desc: Trigger: (.*)$", text, re.M)
        found.append((int(part.group(1)) if part else 10**9, trigger.group(1) if trigger else "",
                      int(total.group(1)) if total else 0, name))
    return [(t, n, name) for _, t, n, name in sorted(found)]


def inclusive(name, function):
    """The inclusive count of a function within one dump, 0 if it does not run there."""
    out = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", name],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if function in line:
            return int(line.split()[0].replace(",", ""))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-rel")
    parser.add_argument("export")
    parser.add_argument("passed", nargs="*")
    args = parser.parse_args()
    function = EXPORT_FUNCTIONS[args.export.rsplit("-", 1)[0]]
    folder = tempfile.mkdtemp(prefix="close-breakdown-")
    prefix = os.path.join(folder, "cg.out")
    command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={prefix}",
               f"--dump-before={function}",
               # The step's name now, and before commit f51f948.
               "--dump-after=SpreadsheetCloseSteps::writeAndReadBack*",
               "--dump-after=SpreadsheetWorkbook::closeWithoutTwin*",
               "--dump-before=compareWithSecondWriting*",
               "--dump-after=SpreadsheetWorkbook::close()",
               os.path.join(args.build, "bench", "export-cpu"), args.export, "--warmups", "1", "--runs", "1"]
    subprocess.run(command + args.passed, capture_output=True, check=True)
    dumps = parts(prefix)
    starts = [i for i, (trigger, _, _) in enumerate(dumps) if trigger.startswith("--dump-before=ExportManager")]
    if len(starts) != 2:
        sys.exit(f"unexpected dumps in {folder}: {[(t, n) for t, n, _ in dumps]}")
    # The second export: the dumps from its start to the program's end, of which the last counts only
    # as far as the export goes.
    s = starts[1]
    after = dumps[s + 1:]
    rest = inclusive(after[-1][2], function.rstrip("*"))
    whole = sum(n for _, n, _ in after[:-1]) + rest
    print(f"{args.export} ({args.build}), instructions of the second export:")
    print(f"  whole export                       {whole:>14,}")
    if len(after) == 5:
        # Its first writing, its second writing, the second workbook's destruction, the comparison
        # and the sweep; then the rest of the export.
        first, second, dropped, compared = (n for _, n, _ in after[:4])
        compare = inclusive(after[3][2], "compareWithSecondWriting")
        second_writing = second + dropped + compare
        sweep = compared - compare
        print(f"  up to the first writing's check    {first:>14,}  {first / whole:6.1%}")
        print(f"  second writing, its check, compare {second_writing:>14,}  {second_writing / whole:6.1%}")
        print(f"  sweep and removal of the folder    {sweep:>14,}  {sweep / whole:6.1%}")
        print(f"  after close(): commit and the rest {rest:>14,}  {rest / whole:6.1%}")
    elif len(after) == 2:
        # A close() without a second writing.
        print(f"  up to the end of close()           {after[0][1]:>14,}  {after[0][1] / whole:6.1%}")
        print(f"  after close(): commit and the rest {rest:>14,}  {rest / whole:6.1%}")
    elif len(after) != 1:
        sys.exit(f"unexpected dumps in {folder}: {[(t, n) for t, n, _ in dumps]}")
    print(f"callgrind files: {folder}")


if __name__ == "__main__":
    main()
