#!/usr/bin/env bash
# Runs a test command with folders of its own seen through FUSE mounts (bindfs) that answer a change of
# owner or group as some disks do, and through one that keeps the names it has looked up for a minute
# but no attributes, as a FUSE or network disk's cache may keep the name of a file that another of its
# clients deleted. TQ_REFUSING_DISKS holds "<kind>:<mount>:<the folder behind it>" for each kind:
# chgrp-ignore (a change of group reported done and not made), chgrp-deny (a change of group refused,
# also one made with the owner), chown-ignore (a change of owner reported done and not made) and
# late-names. The mounts live in a private mount namespace and go with the command. Files given to other
# users take root; elsewhere, or where the system allows no FUSE mount, the test is reported as skipped.
set -euo pipefail
skip() {
    echo "$1; the disks that refuse changes of owner or group cannot be made."
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "Only root can give files to other users"
command -v bindfs >/dev/null || skip "bindfs is not installed"
[ -e /dev/fuse ] || skip "This system has no /dev/fuse"
unshare --mount true 2>/dev/null || skip "This system does not allow a private mount namespace"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"  # every user of the test passes through it
kinds="chgrp-ignore chgrp-deny chown-ignore late-names"
disks=""
for kind in $kinds; do
    mkdir "$work/behind-$kind" "$work/$kind"
    chmod 0777 "$work/behind-$kind"
    disks+="$kind:$work/$kind:$work/behind-$kind "
done
# bindfs run by root lets every user in and makes files as the user who asks. Its daemons end when
# their mounts are unmounted, before the namespace ends.
unshare --mount --propagation private bash -c '
    work="$1" kinds="$2" disks="$3"
    shift 3
    mounted=()
    unmount() { for mount in "${mounted[@]}"; do fusermount -u "$mount" 2>/dev/null || umount "$mount" || true; done; }
    for kind in $kinds; do
        options="--$kind"
        [ "$kind" = late-names ] && options="-o entry_timeout=60,attr_timeout=0"
        if ! bindfs $options "$work/behind-$kind" "$work/$kind"; then
            echo "No FUSE mount can be made here."
            unmount
            exit 77
        fi
        mounted+=("$work/$kind")
    done
    status=0
    TQ_REFUSING_DISKS="$disks" "$@" || status=$?
    unmount
    exit $status' bash "$work" "$kinds" "${disks% }" "$@"
