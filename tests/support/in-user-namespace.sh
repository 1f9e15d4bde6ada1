#!/usr/bin/env bash
# Runs a test command as root of a user namespace that maps 65536 ids, 0 to 65535, to 100000 to 165535
# outside, as a container's usual map does. Files that ids outside that range own show there as the
# overflow user and group (65534), which the map holds too. The folder in TQ_UNMAPPED_FOLDER, open to
# everyone, holds, for each extension pdf, xlsx and docx, "unmapped-owner.<ext>", owned by user and
# group 4001 outside the namespace, and "unmapped-group.<ext>", owned by the namespace's user 4101 and
# group 4002 outside it, both 0666; "mapped-owner.<ext>", the namespace's user and group 65534 (165534
# outside), 0640, and "mapped-group.<ext>", its user 4101 and group 65534, 0660, whose ids show as the
# overflow ones though the map holds them; beside each, for `cp` over it, a twin "cp-<name>" alike.
# Making the map takes root; elsewhere, or where the system allows no user namespace, the test is
# reported as skipped.
set -euo pipefail
skip() {
    echo "$1; the user namespace that does not map every owner cannot be made."
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "Only root can map other users' ids into a user namespace"
[ -x /usr/bin/python3 ] || skip "/usr/bin/python3 is missing"
unshare --user true 2>/dev/null || skip "This system does not allow a user namespace"

# Other users pass through the work folder: it is made in /tmp, whatever TMPDIR says, since a private
# TMPDIR (pam_tmpdir's /tmp/user/<uid>, 0700) would keep them out.
work="$(mktemp -d -p /tmp)"
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir "$work/shared"
chmod 0777 "$work/shared"
for extension in pdf xlsx docx; do
    echo "an older document" >"$work/shared/unmapped-owner.$extension"
    chown 4001:4001 "$work/shared/unmapped-owner.$extension"
    echo "an older document" >"$work/shared/unmapped-group.$extension"
    chown 104101:4002 "$work/shared/unmapped-group.$extension"
    chmod 0666 "$work/shared/unmapped-owner.$extension" "$work/shared/unmapped-group.$extension"
    echo "an older document" >"$work/shared/mapped-owner.$extension"
    chown 165534:165534 "$work/shared/mapped-owner.$extension"
    chmod 0640 "$work/shared/mapped-owner.$extension"
    echo "an older document" >"$work/shared/mapped-group.$extension"
    chown 104101:165534 "$work/shared/mapped-group.$extension"
    chmod 0660 "$work/shared/mapped-group.$extension"
    for name in unmapped-owner unmapped-group mapped-owner mapped-group; do
        cp -a "$work/shared/$name.$extension" "$work/shared/cp-$name.$extension"
    done
done
# Run by on-sshfs.sh, the folder it serves gets, for each extension, "root.<ext>" (root's, 0600),
# "theirs.<ext>" (user 4001's, 0644) and "logins.<ext>" (the login's, 0664): no id the server shows is
# mapped in the namespace, so that each shows there as the overflow user; and a twin "cp-<name>" of each.
if [ -n "${TQ_SSHFS_DISK:-}" ]; then
    IFS=: read -r _ _ served _ login <<<"$TQ_SSHFS_DISK"
    for extension in pdf xlsx docx; do
        for name in root theirs logins; do echo "an older document" >"$served/$name.$extension"; done
        chmod 0600 "$served/root.$extension"
        chown 4001:4002 "$served/theirs.$extension"
        chmod 0644 "$served/theirs.$extension"
        chown "$login:$login" "$served/logins.$extension"
        chmod 0664 "$served/logins.$extension"
        for name in root theirs logins; do cp -a "$served/$name.$extension" "$served/cp-$name.$extension"; done
    done
fi
# The namespace's root is user 100000 outside it, whom the folders of a private clone (a home, a
# mktemp -d folder, 0700) keep out: it runs a copy of the test program from the work folder, open to
# everyone, and starts there, with a temporary folder of its own there too, which a private TMPDIR
# is not to it.
mkdir "$work/tmp"
chmod 1777 "$work/tmp"
program="$work/$(basename "$1")"
cp "$1" "$program"
chmod 0755 "$program"
shift
set -- "$program" "$@"
cd "$work"
# The namespace's first process waits until its map is written, then becomes its root: the
# capabilities it has in the namespace it made last until it runs another program.
mkfifo "$work/mapped"
TMPDIR="$work/tmp" TQ_UNMAPPED_FOLDER="$work/shared" /usr/bin/python3 -c '
import ctypes, os, sys
if ctypes.CDLL(None, use_errno=True).unshare(0x10000000) != 0:
    sys.exit("unshare: " + os.strerror(ctypes.get_errno()))
open(sys.argv[1]).read()
os.setgroups([])
os.setresgid(0, 0, 0)
os.setresuid(0, 0, 0)
os.execvp(sys.argv[2], sys.argv[2:])' "$work/mapped" "$@" &
namespace=$!
# The map can be written once the process is in its namespace.
for _ in $(seq 100); do
    [ "$(readlink "/proc/$namespace/ns/user" 2>/dev/null)" != "$(readlink /proc/self/ns/user)" ] && break
    sleep 0.05
done
if ! { echo "0 100000 65536" >"/proc/$namespace/uid_map" && echo "0 100000 65536" >"/proc/$namespace/gid_map"; }; then
    kill "$namespace" 2>/dev/null || true
    wait "$namespace" 2>/dev/null || true
    skip "The user namespace's map could not be written"
fi
echo go >"$work/mapped"
status=0
wait "$namespace" || status=$?
exit $status
