#!/bin/sh
# Runs the packaged lunaveil the way it runs once installed, without installing it. The package is unpacked with
# dpkg-deb into a temporary folder, and private user, mount, network and PID namespaces lay its usr/ over the
# machine's /usr (an overlay with no upper layer, so nothing there can be written) and give the run a /tmp, a
# /dev/shm and a network of its own. There lunaveil starts from /usr/bin as an ordinary uid (the caller's own, or 1000 when root
# calls) with a temporary HOME, on a virtual X display, and the test checks what that user gets:
#   - the main window, titled with the caption and version, and no message box (the start-up recovery shows
#     one, titled "Lunaveil" alone, and deletes data.mdb);
#   - data.mdb in the user's data folder (~/.local/share/lunaveil), byte-equal to the copy the build embedded;
#   - the page view module loads (the program says so on stderr when it does not);
#   - a click on the first entry writes its page into the cache folder's Temp/ (~/.cache/lunaveil/Temp);
#   - the close button ends the program and removes Temp/.
# Nothing is installed and nothing is written outside the temporary folder, which goes at the end with the
# namespaces and every process in them. Needs no root, but a kernel that lets an ordinary user make these
# namespaces and mount an overlay in them: where the machine refuses, the test fails and says so.
# Usage: run-as-installed.sh BUILD_DIR EMBEDDED_DATA_MDB [SCREENSHOT.png]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd) embedded=$2 screenshot=${3:-}
# One line, whatever the reason quotes (mount's own messages run over two).
fail() { echo "run-as-installed: $*" | tr -s '\n' ' ' | sed 's/ $//' >&2; echo >&2; exit 1; }

for tool in dpkg-deb unshare mount timeout Xvfb xdpyinfo xwininfo xdotool import cmp; do
    command -v $tool >/dev/null || fail "$tool not found (scripts/bootstrap installs what the tests need)"
done
deb=$(ls "$build"/package/lunaveil_*.deb) || fail "no package in $build/package (the package_build test makes it)"
# Everything in the namespaces dies with its first process; unshare itself ignores SIGTERM, so a run that hangs
# is killed, in time for the work folder to be removed before ctest's own timeout.
in_namespaces() { timeout -s KILL 600 unshare --map-root-user --mount --net --pid --fork --kill-child "$@"; }
refusal=$(in_namespaces true 2>&1) ||
    fail "this machine refuses an ordinary user its own user, mount, network and PID namespaces: $refusal"

# In the namespaces the caller is root, which the mounts need; the program runs one user namespace further in,
# where that root appears as an ordinary uid.
uid=$(id -u) gid=$(id -g)
if [ "$uid" -eq 0 ]; then uid=1000 gid=1000; fi
# Some libraries find the home folder in the password database rather than in HOME (Mesa puts its shader cache
# there): an empty tmpfs covers that folder for the run.
passwd_home=$(getent passwd "$uid" | cut -d: -f6) || passwd_home=

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb could not unpack $deb"
[ -x "$work/root/usr/bin/lunaveil" ] || fail "the package holds no usr/bin/lunaveil"
session=$work/session
mkdir "$work/tmp" "$session" "$session/home" "$session/run"
chmod 700 "$session/run"
cp "$here/session.sh" "$session/"

# The overlay is mounted first, while the unpacked tree is still in sight (the work folder may lie in /tmp); then
# a fresh tmpfs carrying the session folder takes the place of /tmp. Xvfb keeps its compiled keymaps in
# /var/lib/xkb where it may write there (the root caller's files appear as its own), so that gets a tmpfs too. A refusal is told on descriptor 3, which
# still reaches the work folder once /tmp is covered.
in_namespaces sh -c '
    work=$1 uid=$2 gid=$3 passwd_home=$4
    refused() { echo "$*" >&3; exit 0; }
    err=$(mount -n -t overlay velmora-usr -o "lowerdir=$work/root/usr:/usr" /usr 2>&1) ||
        refused "this machine refuses an overlay of the package over /usr in a user namespace: $err"
    err=$({ mount -n -t tmpfs velmora-tmp "$work/tmp" && mkdir -m 1777 "$work/tmp/.X11-unix" "$work/tmp/session" &&
        mount -n --bind "$work/session" "$work/tmp/session" && mount -n --move "$work/tmp" /tmp &&
        mount -n -t tmpfs velmora-shm /dev/shm &&
        { [ ! -d /var/lib/xkb ] || mount -n -t tmpfs velmora-xkb /var/lib/xkb; }; } 2>&1) ||
        refused "this machine refuses a private /tmp, /dev/shm and /var/lib/xkb in a mount namespace: $err"
    if [ -d "$passwd_home" ] && [ "$passwd_home" != / ]; then
        err=$(mount -n -t tmpfs velmora-home "$passwd_home" 2>&1) ||
            refused "this machine refuses a tmpfs over $passwd_home in a mount namespace: $err"
    fi
    exec unshare --user --map-user="$uid" --map-group="$gid" -- env -i HOME=/tmp/session/home PATH=/usr/bin:/bin \
        LANG=C.UTF-8 TMPDIR=/tmp XDG_RUNTIME_DIR=/tmp/session/run QTWEBENGINE_DISABLE_SANDBOX=1 \
        sh /tmp/session/session.sh /tmp/session
' sh "$work" "$uid" "$gid" "$passwd_home" 3>"$work/refused" || fail "the session in the namespaces failed"
[ ! -s "$work/refused" ] || fail "$(cat "$work/refused")"

echo "log of lunaveil:"; cat "$session/lunaveil.log" 2>/dev/null || true
[ -z "$screenshot" ] || [ ! -f "$session/screen.png" ] || cp "$session/screen.png" "$screenshot"
[ "$(cat "$session/result" 2>/dev/null)" = done ] || fail "$(cat "$session/result" 2>/dev/null || echo 'the session did not finish')"
title=$(cat "$session/title")
[ "$title" = "Lunaveil 1.0.20101007 [免费版]" ] || fail "the window is titled '$title'"
[ ! -s "$session/boxes" ] || fail "a message box titled Lunaveil showed: the start-up recovery ran"
data=$session/home/.local/share/lunaveil
cache=$session/home/.cache/lunaveil
cmp "$data/data.mdb" "$embedded" || fail "data.mdb in ~/.local/share/lunaveil is not the embedded database"
! grep -q 'the page view did not load' "$session/lunaveil.log" || fail "the packaged page view module did not load"
grep -q '\.htm$' "$session/pages" || fail "no page was written into ~/.cache/lunaveil/Temp after a click"
[ ! -e "$cache/Temp" ] || fail "~/.cache/lunaveil/Temp is still there after the close"
echo "run-as-installed: $(head -n 1 "$session/pages") written, window '$title', data.mdb equal to $embedded"
