#!/bin/sh
# Writes every document of a workshop of 20,000 materials under a series of address-space limits, one
# process per limit, as `ulimit -v` sets them for a program the user starts. Under each, every export
# must write its document whole or fail with a message naming the file and "not enough memory", and
# the process must run to its end: memory running out may fail an export, never end the program.
#
#   under-memory-limits.sh MEMORY-LIMIT-EXPORTS [ROOM_KB ...]
#
# Each limit is the address space the process takes before its first document (about 78 MB on a
# Debian machine with Qt 6.4; more where more fonts are installed) and some room for the documents:
# 8 to 120 MiB, closer together from 8 to 40 MiB, where the long PDF reports run out (every PDF needs
# about 32 MiB for the buffers its pages are compressed through). With less than 8 MiB, the libraries'
# own faults show: Qt's font embedding and the spreadsheet library write through allocations that
# failed.
set -u
exporter=$1
shift
rooms=${*:-"8192 12288 16384 20480 24576 28672 32768 36864 40960 51200 81920 122880"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$exporter" prepare "$work" || exit 1
mkdir "$work/reference"
"$exporter" export "$work/reference" "$work/workshop.sqlite" > "$work/reference.out" || exit 1
if grep -v -e ' written$' -e '^done$' -e '^address-space' "$work/reference.out"; then
    echo "without a limit, every document must be written"
    exit 1
fi
taken=$(sed -n 's/^address-space-before-the-documents \([0-9]*\) KB$/\1/p' "$work/reference.out")
echo "before its first document the process takes $taken KB of address space"

failed=0
for room in $rooms; do
    limit=$((taken + room))
    mkdir "$work/$limit"
    (ulimit -v "$limit" && exec "$exporter" export "$work/$limit" "$work/workshop.sqlite") \
        > "$work/$limit.out" 2> "$work/$limit.err"
    status=$?
    echo "address space limited to $limit KB ($room KB for the documents): the process ended with status $status"
    "$exporter" check "$work/$limit" "$work/reference" "$work/$limit.out" || failed=1
    if [ "$status" -ne 0 ]; then
        sed 's/^/  stderr: /' "$work/$limit.err"
        failed=1
    fi
done
exit $failed
