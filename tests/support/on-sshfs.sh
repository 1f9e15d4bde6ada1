#!/usr/bin/env bash
# Runs a test command with a folder served by an sshd of its own on the loopback and mounted through
# sshfs, as a user mounts a server's folder: the server's check decides what the login may do, and sshfs
# shows the server's user and group ids as they are. The sshd has its own host key and configuration
# and a port found free; it lets in a login user made for the test (uid 4201, or the first free one
# above), with a key of its own. root mounts the folder for everyone (allow_other), logged in as that
# user, twice: as sshfs mounts by default, and with idmap=user, which shows the login's files as the
# mounting user's (root's). TQ_SSHFS_DISK holds "<mount>:<mount with idmap=user>:<the folder behind
# it>:<the login's uid>:<its name>". The mounts
# live in a private mount namespace and go with the command; the sshd, the user and every file go
# afterwards. Making a user takes root; elsewhere, or where sshd, sshfs or FUSE are missing, the test is
# reported as skipped.
set -euo pipefail
skip() {
    echo "$1; the folder served through sshfs cannot be made."
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "Only root can make the login user"
PATH="$PATH:/usr/sbin:/sbin"  # useradd and userdel, where a root's PATH lacks them
for tool in /usr/sbin/sshd sshfs ssh-keygen useradd userdel setfacl flock /usr/bin/python3; do
    command -v "$tool" >/dev/null || skip "$tool is missing (Debian's openssh-server, sshfs, passwd, acl, python3)"
done
[ -e /dev/fuse ] || skip "This system has no /dev/fuse"
unshare --mount true 2>/dev/null || skip "This system does not allow a private mount namespace"

# A run killed before it could clean up (a timeout's SIGKILL) leaves its login user behind, named by the
# run's process id: each whose run is gone goes. One that still has processes (the sessions of a server
# left running) stays, as userdel refuses it.
mkdir -p /run/lock
for stale in $(getent passwd | cut -d: -f1 | grep -E '^tqlogin[0-9]+$' || true); do
    [ -e "/proc/${stale#tqlogin}" ] || flock /run/lock/tq-sshfs-login.lock userdel "$stale" 2>/dev/null || true
done

# Other users pass through the work folder: it is made in /tmp, whatever TMPDIR says, since a private
# TMPDIR (pam_tmpdir's /tmp/user/<uid>, 0700) would keep them out.
work="$(mktemp -d -p /tmp)"
chmod 0755 "$work"  # every user of the test passes through it
login="tqlogin$$"
daemon=""
cleanup() {
    if [ -n "$daemon" ]; then
        kill "$daemon" 2>/dev/null || true
        wait "$daemon" 2>/dev/null || true
    fi
    flock /run/lock/tq-sshfs-login.lock userdel "$login" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# No password, and not locked: it logs in with its key alone. Runs of this script at the same time (CTest
# runs its entries side by side) take turns, so that no two pick the same free uid or meet each other's
# lock on the user database.
exec 9>/run/lock/tq-sshfs-login.lock
flock 9
uid=4201
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
useradd --uid "$uid" --user-group --no-create-home --home-dir "$work" --shell /bin/sh --password '*' "$login" ||
    skip "The login user could not be made"
flock -u 9
exec 9>&-
mkdir "$work/served" "$work/mount" "$work/mapped"
chown "$login:$login" "$work/served"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
chmod 0644 "$work/authorized_keys"
port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin no
AllowUsers $login
Subsystem sftp internal-sftp
CONFIG
# sshd's unprivileged part needs this folder, which its service would make.
mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
daemon=$!
for _ in $(seq 100); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
    kill -0 "$daemon" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$daemon" 2>/dev/null || skip "sshd did not start: $(tail -n 3 "$work/sshd.log")"
options="allow_other,port=$port,IdentityFile=$work/client_key,BatchMode=yes,StrictHostKeyChecking=no"
options+=",UserKnownHostsFile=/dev/null,LogLevel=ERROR,ConnectTimeout=10"
status=0
unshare --mount --propagation private bash -c '
    mount="$1" mapped="$2" served="$3" login="$4" uid="$5" options="$6"
    shift 6
    if ! timeout 30 sshfs -o "$options" "$login@127.0.0.1:$served" "$mount"; then
        echo "sshfs could not mount the served folder."
        exit 77
    fi
    if ! timeout 30 sshfs -o "$options,idmap=user" "$login@127.0.0.1:$served" "$mapped"; then
        echo "sshfs could not mount the served folder with idmap=user."
        umount "$mount" || umount -l "$mount" || true
        exit 77
    fi
    status=0
    TQ_SSHFS_DISK="$mount:$mapped:$served:$uid:$login" "$@" || status=$?
    for folder in "$mount" "$mapped"; do umount "$folder" 2>/dev/null || umount -l "$folder" || true; done
    exit $status' bash "$work/mount" "$work/mapped" "$work/served" "$login" "$uid" "$options" "$@" || status=$?
exit $status
