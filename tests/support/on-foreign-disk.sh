#!/usr/bin/env bash
# Runs a test command with exFAT disks mounted (through FUSE) for another user, as a USB stick is
# mounted for whoever plugged it in: every file and folder on them shows as owned by that user, whoever
# made it. Three disks, in TQ_FOREIGN_DISKS as "open:<path> readable:<path> closed:<path>", the files
# on them shown as 0777, 0755 and 0700 and every folder as 0777; the owner's id is in
# TQ_FOREIGN_DISK_OWNER. The mounts live in a private mount namespace and vanish with the command.
# Mounting a block device takes root; elsewhere, or where the system has no loop devices, FUSE or
# exFAT tools, the test is reported as skipped.
set -euo pipefail
skip() {
    echo "$1; the disks mounted for another user cannot be made."
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "Only root can mount a block device"
PATH="$PATH:/usr/sbin:/sbin"  # mkfs.exfat and losetup, where a root's PATH lacks them
command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null && command -v losetup >/dev/null ||
    skip "mkfs.exfat, mount.exfat-fuse or losetup is missing"
[ -e /dev/fuse ] || skip "This system has no /dev/fuse"
unshare --mount true 2>/dev/null || skip "This system does not allow a private mount namespace"

# Other users pass through the work folder: it is made in /tmp, whatever TMPDIR says, since a private
# TMPDIR (pam_tmpdir's /tmp/user/<uid>, 0700) would keep them out.
work="$(mktemp -d -p /tmp)"
chmod 0755 "$work"  # every user of the test passes through it
loops=()
cleanup() {
    for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# Not a user of this system: nobody who runs the test owns the disks' files.
owner=4242
disks=""
mounts=""
for shape in open:0000 readable:0022 closed:0077; do
    name="${shape%%:*}"
    mkdir "$work/$name"
    truncate -s 32M "$work/$name.img"
    mkfs.exfat "$work/$name.img" >/dev/null
    loop="$(losetup -f --show "$work/$name.img" 2>/dev/null)" || skip "No loop device could be set up"
    loops+=("$loop")
    disks+="$name:$work/$name "
    mounts+="mount.exfat-fuse -o uid=$owner,gid=$owner,dmask=0000,fmask=${shape#*:} $loop $work/$name && "
done
# The FUSE daemons end when their disks are unmounted, before the namespace ends.
unshare --mount --propagation private bash -c \
    "if ! { $mounts true; }; then echo 'The exFAT disks could not be mounted through FUSE.'; exit 77; fi
     TQ_FOREIGN_DISKS='${disks% }' TQ_FOREIGN_DISK_OWNER=$owner \"\$@\"; status=\$?
     for d in $work/open $work/readable $work/closed; do
         fusermount -u \"\$d\" 2>/dev/null || umount \"\$d\" 2>/dev/null || true
     done
     exit \$status" bash "$@"
