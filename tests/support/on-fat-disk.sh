#!/usr/bin/env bash
# Runs a test command with a FAT volume of its own reached through FUSE, as fusefat gives it: a driver
# that answers every change of mode or owner with "Function not implemented" and keeps no extended
# attributes. The test finds the volume's folder in TQ_FAT_DISK. The mount lives in a private
# namespace, so it needs no rights and goes with the command. Where the system allows no such
# namespace, or no FUSE mount in it, the test is reported as skipped.
#   on-fat-disk.sh [--cluster-size BYTES] command [arguments...]
# The volume takes mkfs.vfat's clusters unless --cluster-size (a power of two from 512 to 32768) asks
# for others.
set -euo pipefail
format=()
if [ "${1:-}" = --cluster-size ]; then
    format=(-S 512 -s "$(($2 / 512))")
    shift 2
fi
# Debian keeps mkfs.vfat in /usr/sbin, which is on no PATH but root's.
PATH="$PATH:/usr/sbin:/sbin"
for tool in mkfs.vfat fusefat; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (Debian's dosfstools and fusefat); the FAT volume cannot be made."; exit 77; }
done
if [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
    echo "/dev/fuse is missing or not open to this user; the FAT volume cannot be mounted."
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
truncate -s 32M "$work/volume.img"
mkfs.vfat "${format[@]}" "$work/volume.img" >/dev/null
mkdir "$work/disk"
if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    echo "This system does not allow a private mount namespace; the FAT volume cannot be mounted."
    exit 77
fi
# The driver is ended whatever happens to the test: a request it never answers (fusefat loops on some
# damage of its own) would hold the test, and the driver would hold the namespace, for good.
unshare --user --map-root-user --mount bash -c '
    volume="$1" disk="$2"
    shift 2
    fusefat -f -o rw+ "$volume" "$disk" >/dev/null 2>&1 &
    driver=$!
    trap "umount \"\$disk\" 2>/dev/null || { umount -l \"\$disk\"; kill -9 \$driver; }; wait \$driver" EXIT
    for _ in $(seq 100); do
        mountpoint -q "$disk" || ! kill -0 "$driver" 2>/dev/null && break
        sleep 0.1
    done
    if ! mountpoint -q "$disk"; then
        echo "FUSE cannot be mounted here; the FAT volume cannot be mounted."
        exit 77
    fi
    TQ_FAT_DISK="$disk" "$@" &
    test=$!
    if ! timeout 240 tail --pid="$test" -f /dev/null; then
        echo "The test still ran after 4 minutes: the FUSE driver is ended."
        kill -9 "$driver"
    fi
    wait "$test"' bash "$work/volume.img" "$work/disk" "$@"
