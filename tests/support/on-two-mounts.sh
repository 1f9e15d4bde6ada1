#!/usr/bin/env bash
# Runs a test command with a folder of its own seen through two FUSE mounts (bindfs), as two machines
# see one network share: the test finds the folder itself in TQ_SHARED_FOLDER and the two mounts of it
# in TQ_FIRST_MOUNT and TQ_SECOND_MOUNT. /dev/shm takes nothing there and no runtime folder is set, so
# that a workbook's working files go beside the document, on the shared folder. The mounts live in a
# private namespace and go with the command. Where the system allows no such namespace or no FUSE mount
# in it, the test is reported as skipped.
set -euo pipefail
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
if ! command -v bindfs >/dev/null; then
    echo "bindfs is not installed; the two mounts of one folder cannot be made."
    exit 77
fi
if [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
    echo "/dev/fuse is missing or not open to this user; the two mounts cannot be made."
    exit 77
fi
if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    echo "This system does not allow a private mount namespace; the two mounts cannot be made."
    exit 77
fi
status=0
unshare --user --map-root-user --mount bash -c '
    set -u
    cd "$0"
    mkdir shared first second
    bindfs -f shared first & one=$!
    bindfs -f shared second & two=$!
    # Each mount is there once its program answers; one that ends has failed.
    until mountpoint -q first && mountpoint -q second; do
        if ! kill -0 $one 2>/dev/null || ! kill -0 $two 2>/dev/null; then
            echo "No FUSE mount can be made here."
            kill $one $two 2>/dev/null
            wait
            exit 77
        fi
        sleep 0.1
    done
    status=0
    mount -t tmpfs -o ro,size=4k tmpfs /dev/shm &&
        env -u XDG_RUNTIME_DIR TQ_SHARED_FOLDER="$PWD/shared" TQ_FIRST_MOUNT="$PWD/first" \
            TQ_SECOND_MOUNT="$PWD/second" "$@" || status=$?
    umount first second || kill $one $two
    wait
    exit $status
' "$folder" "$@" || status=$?
exit $status
