#!/usr/bin/env bash
# Runs a test command with folders of its own seen through FUSE mounts (bindfs) that answer a change of
# owner or group as some disks do, and through one that keeps the names it has looked up for a minute
# but no attributes, as a FUSE or network disk's cache may keep the name of a file that another of its
# clients deleted, and through one that keeps names and attributes for an hour, as such a cache keeps
# what another client has changed since. TQ_REFUSING_DISKS holds "<kind>:<mount>:<the folder behind
# it>" for each kind: chgrp-ignore (a change of group reported done and not made), chgrp-deny (a change
# of group refused, also one made with the owner), chown-ignore (a change of owner reported done and not
# made), late-names and late-attributes; and for says-yes, a FAT volume through fusefat, mounted without
# default_permissions, so that every access check goes to a driver that implements none and is taken
# for yes, with every file shown as user 4001's in group 4002, 0660 ("says-yes:<mount>:<the volume>").
# The mounts live in a private mount namespace and go with the command. Files given to other users take
# root; elsewhere, or where the system allows no FUSE mount, the test is reported as skipped.
set -euo pipefail
skip() {
    echo "$1; the disks that refuse changes of owner or group cannot be made."
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "Only root can give files to other users"
PATH="$PATH:/usr/sbin:/sbin"  # mkfs.vfat, where a root's PATH lacks it
command -v bindfs >/dev/null || skip "bindfs is not installed"
command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null || skip "fusefat or mkfs.vfat is not installed"
[ -e /dev/fuse ] || skip "This system has no /dev/fuse"
unshare --mount true 2>/dev/null || skip "This system does not allow a private mount namespace"

# Other users pass through the work folder: it is made in /tmp, whatever TMPDIR says, since a private
# TMPDIR (pam_tmpdir's /tmp/user/<uid>, 0700) would keep them out.
work="$(mktemp -d -p /tmp)"
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"  # every user of the test passes through it
kinds="chgrp-ignore chgrp-deny chown-ignore late-names late-attributes"
disks=""
for kind in $kinds; do
    mkdir "$work/behind-$kind" "$work/$kind"
    chmod 0777 "$work/behind-$kind"
    disks+="$kind:$work/$kind:$work/behind-$kind "
done
mkdir "$work/says-yes"
truncate -s 32M "$work/says-yes.img"
mkfs.vfat "$work/says-yes.img" >/dev/null
disks+="says-yes:$work/says-yes:$work/says-yes.img"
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
        [ "$kind" = late-attributes ] && options="-o entry_timeout=3600,attr_timeout=3600"
        if ! bindfs $options "$work/behind-$kind" "$work/$kind"; then
            echo "No FUSE mount can be made here."
            unmount
            exit 77
        fi
        mounted+=("$work/$kind")
    done
    if ! fusefat -o rw+,allow_other,uid=4001,gid=4002,umask=0117 "$work/says-yes.img" "$work/says-yes" >/dev/null; then
        echo "No FUSE mount can be made here."
        unmount
        exit 77
    fi
    mounted+=("$work/says-yes")
    status=0
    TQ_REFUSING_DISKS="$disks" "$@" || status=$?
    unmount
    exit $status' bash "$work" "$kinds" "$disks" "$@"
