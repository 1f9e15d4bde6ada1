#!/usr/bin/env bash
# Runs a test command with a small file system of its own mounted at a new folder, whose path it
# finds in TQ_SMALL_DISK. The mount lives in a private namespace, so it needs no rights and vanishes
# with the command. Where the system allows no such namespace, the test is reported as skipped.
set -euo pipefail
folder="$(mktemp -d)"
trap 'rmdir "$folder"' EXIT
if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    echo "This system does not allow a private mount namespace; the small file system cannot be made."
    exit 77
fi
unshare --user --map-root-user --mount bash -c \
    'mount -t tmpfs -o size=1m tmpfs "$0" && TQ_SMALL_DISK="$0" exec "$@"' "$folder" "$@"
