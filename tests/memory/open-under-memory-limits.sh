#!/bin/sh
# Opens a copy of a workshop of 20,000 materials under a series of address-space limits, one process per
# limit and journal mode, from no room at all above what the process takes to 2 MiB in steps of 64 KiB:
# where memory runs out, the open, its check of the file included, says so ("not enough memory"), never
# that the file is damaged, and leaves the folder as it was.
#
#   open-under-memory-limits.sh MEMORY-LIMIT-EXPORTS
set -u
exporter=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$exporter" prepare "$work" || exit 1
failed=0
room=0
while [ "$room" -le 2048 ]; do
    for mode in "" wal; do
        # $mode unquoted: no argument for the rollback journal mode.
        # shellcheck disable=SC2086
        "$exporter" open "$work" "$room" $mode || failed=1
    done
    room=$((room + 64))
done
exit $failed
