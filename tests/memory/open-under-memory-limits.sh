#!/bin/sh
# Opens a copy of a workshop of 20,000 materials under a series of address-space limits, one process per
# limit and journal mode, from no room at all above what the process takes to 2 MiB in steps of 64 KiB:
# where memory runs out, the open, its check of the file included, says so ("not enough memory"), never
# that the file is damaged, and leaves the folder as it was.
#
# Then a workshop of 300,000 materials (26 MB), far beyond what the process holds free, from 1 to 25 MiB
# of room in steps of 4 MiB: there the check's pages kept from it by the limit were told as damage. With
# 8 MiB it loads, as it does with the engine's default page cache: the open sizes its cache to the room
# the limit leaves, not to the file alone.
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
large=$work/large
mkdir "$large" && "$exporter" prepare "$large" 300000 || exit 1
room=1024
while [ "$room" -le 25600 ]; do
    for mode in "" wal; do
        # shellcheck disable=SC2086
        "$exporter" open "$large" "$room" $mode || failed=1
    done
    room=$((room + 4096))
done
mkdir "$large/fits" && cp "$large/workshop.sqlite" "$large/fits/" || exit 1
"$exporter" open "$large/fits" 8192 loads || failed=1
exit $failed
