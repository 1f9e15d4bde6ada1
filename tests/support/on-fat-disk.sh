#!/usr/bin/env bash
# Runs a test command with a FAT volume of its own reached through FUSE, as fusefat gives it: a driver
# that answers every change of mode or owner with "Function not implemented" and keeps no extended
# attributes. The test finds the volume's folder in TQ_FAT_DISK. The mount lives in a private
# namespace, so it needs no rights and goes with the command. Where the system allows no such
# namespace, or no FUSE mount in it, the test is reported as skipped.
set -euo pipefail
for tool in mkfs.vfat fusefat; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (Debian's dosfstools and fusefat)"; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
truncate -s 32M "$work/volume.img"
mkfs.vfat "$work/volume.img" >/dev/null
mkdir "$work/disk"
if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    echo "This system does not allow a private mount namespace; the FAT volume cannot be mounted."
    exit 77
fi
# fusefat goes to the background once the volume is mounted, and ends when it is unmounted.
unshare --user --map-root-user --mount bash -c '
    volume="$1" disk="$2"
    shift 2
    if ! fusefat -o rw+ "$volume" "$disk" >/dev/null 2>&1; then
        echo "FUSE cannot be mounted here; the FAT volume cannot be mounted."
        exit 77
    fi
    trap "umount \"\$disk\"" EXIT
    TQ_FAT_DISK="$disk" "$@"' bash "$work/volume.img" "$work/disk" "$@"
