#!/bin/sh
# Writes every document of a workshop of 20,000 materials under a series of address-space limits, one
# process per limit, as `ulimit -v` sets them for a program the user starts. Under each, every export
# must write its document whole or fail with a message naming the file and "not enough memory", and
# the process must run to its end: memory running out may fail an export, never end the program.
#
#   under-memory-limits.sh MEMORY-LIMIT-EXPORTS [ROOM_KB ...]
#
# Each process limits its own address space right before its first document, to what it takes then
# (about 78 MB on a Debian machine with Qt 6.4; more where more fonts and libraries are installed) and
# a room for the documents, so that the room is the same to the byte on every machine and in every
# run: from none at all up to 8 MiB in steps of 256 KiB, where each library in turn runs out (the
# spreadsheet library's zip code and zlib, libzip, the program's own buffers), then on to 120 MiB,
# where the long PDF reports run out (every PDF needs about 32 MiB for the buffers its pages are
# compressed through).
#
# The PDFs are written from 4 MiB of room on. With less (up to about 2.5 MiB on a Debian 12 machine),
# Qt 6.4's PDF engine and fontconfig write through allocations that failed and the process dies in
# them; below that room the process writes the workbooks and the Word documents alone.
set -u
exporter=$1
shift
rooms=${*:-}
if [ -z "$rooms" ]; then
    room=0
    while [ "$room" -lt 8192 ]; do
        rooms="$rooms $room"
        room=$((room + 256))
    done
    rooms="$rooms 8192 12288 16384 20480 24576 28672 32768 36864 40960 51200 81920 122880"
fi
pdfs_from=4096
without_pdfs="inventory-xlsx low-stock-xlsx invoice-xlsx receipt-xlsx"
without_pdfs="$without_pdfs inventory-docx low-stock-docx invoice-docx receipt-docx"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fonts are found through a font cache of this run's own. A process that runs out of memory while it
# loads a font cache may take the cache for a stale one, fail to read the fonts again and write an
# empty cache in its place: in the machine's own folder (writable for root) that would leave every
# later program on the machine without fonts. Here the run without a limit fills the cache, and each
# limited process gets a fresh copy of it.
fonts="$work/fonts"
mkdir -p "$fonts/filled"
sed -e '/<cachedir/d' -e "s|</fontconfig>|<cachedir>$fonts/cache</cachedir></fontconfig>|" \
    /etc/fonts/fonts.conf > "$fonts/fonts.conf"
FONTCONFIG_FILE="$fonts/fonts.conf"
export FONTCONFIG_FILE
fresh_font_cache() {
    rm -rf "$fonts/cache"
    cp -R "$fonts/filled" "$fonts/cache"
}

"$exporter" prepare "$work" || exit 1
mkdir "$work/reference"
"$exporter" export "$work/reference" "$work/workshop.sqlite" unlimited > "$work/reference.out" || exit 1
rm -rf "$fonts/filled"
mv "$fonts/cache" "$fonts/filled" || exit 1
if grep -v -e ' written$' -e '^done$' -e '^address-space' "$work/reference.out"; then
    echo "without a limit, every document must be written"
    exit 1
fi
taken=$(sed -n 's/^address-space-before-the-documents \([0-9]*\) KB$/\1/p' "$work/reference.out")
echo "before its first document the process takes $taken KB of address space"

failed=0
for room in $rooms; do
    names=""
    if [ "$room" -lt "$pdfs_from" ]; then names=$without_pdfs; fi
    mkdir "$work/$room"
    fresh_font_cache
    # $names unquoted: one argument per document, none for all of them.
    # shellcheck disable=SC2086
    "$exporter" export "$work/$room" "$work/workshop.sqlite" "$room" $names > "$work/$room.out" 2> "$work/$room.err"
    status=$?
    taken=$(sed -n 's/^address-space-before-the-documents \([0-9]*\) KB$/\1/p' "$work/$room.out")
    echo "address space limited to what the process took before its first document (${taken:-?} KB) and $room KB more: it ended with status $status"
    # shellcheck disable=SC2086
    "$exporter" check "$work/$room" "$work/reference" "$work/$room.out" $names || failed=1
    if [ "$status" -ne 0 ]; then
        sed 's/^/  stderr: /' "$work/$room.err"
        failed=1
    fi
    rm -rf "${work:?}/$room"
done
exit $failed
