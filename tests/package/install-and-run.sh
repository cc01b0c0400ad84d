#!/bin/sh
# Installs the built package with apt-get, starts the installed lunaveil as an ordinary user who cannot write
# the install tree, on a virtual X display, and checks what that user gets:
#   - the main window, titled with the caption and version, and no message box (the start-up recovery shows
#     one, titled "Lunaveil" alone, and deletes data.mdb);
#   - data.mdb in the user's ~/.local/share/lunaveil, byte-equal to the copy the build embedded;
#   - the page view module loads (the program says so on stderr when it does not);
#   - a click on the first entry writes its page into ~/.cache/lunaveil/Temp/;
#   - the close button ends the program and removes Temp/, and data.mdb stays.
# Then it removes the package. Needs root (to install and to switch user); fails, never skips, without it.
# Usage: install-and-run.sh BUILD_DIR EMBEDDED_DATA_MDB [SCREENSHOT.png]
set -eu
build=$(cd "$1" && pwd) embedded=$2 screenshot=${3:-}
user=velmora-install-test
fail() { echo "install-and-run: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root: it installs the package with apt-get and runs the program as another user"
for tool in apt-get dpkg useradd runuser getent xvfb-run xdotool import cmp; do
    command -v $tool >/dev/null || fail "$tool not found (scripts/bootstrap installs what the tests need)"
done
deb=$(ls "$build"/package/lunaveil_*.deb) || fail "no package in $build/package (the package_build test makes it)"

getent passwd $user >/dev/null || useradd --create-home --shell /bin/sh $user
home=$(getent passwd $user | cut -d: -f6)
data=$home/.local/share/lunaveil
cache=$home/.cache/lunaveil
rm -rf "$data" "$cache"
session=$(mktemp -d)
chmod 755 "$session"

trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 lunaveil >/dev/null 2>&1; rm -rf "$session"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 --reinstall "$deb" >"$session/apt.log" 2>&1 ||
    { cat "$session/apt.log" >&2; fail "apt-get could not install $deb"; }
[ -x /usr/bin/lunaveil ] || fail "the package did not install /usr/bin/lunaveil"
if runuser -u $user -- test -w /usr/bin; then fail "$user can write /usr/bin, so this proves nothing"; fi

# The session, run as the user. The window centres itself on the 1280x1024 screen; positions below are the
# design's (Unit1.ui): the grid's first row and the close button, relative to the window.
cat >"$session/session.sh" <<'SESSION'
set -u
out=$1
lunaveil >"$out/lunaveil.log" 2>&1 &
pid=$!
window=
for i in $(seq 1 120); do
    window=$(xdotool search --onlyvisible --name '1\.0\.20101007' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.5
done
[ -n "$window" ] || { echo "no main window" >"$out/result"; kill $pid 2>/dev/null; exit 0; }
sleep 3
# The page view starts once the list has painted, and Qt then makes the window's native window anew, with
# another id: look the window up again.
window=$(xdotool search --onlyvisible --name '1\.0\.20101007' 2>/dev/null | head -n 1)
[ -n "$window" ] || { echo "the main window went away" >"$out/result"; kill $pid 2>/dev/null; exit 0; }
xdotool getwindowname "$window" >"$out/title"
xdotool search --onlyvisible --name '^Lunaveil$' >"$out/boxes" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 60)) $((Y + 232)) click 1
sleep 3
ls "$HOME/.cache/lunaveil/Temp" >"$out/pages" 2>/dev/null
import -window root "$out/screen.png" 2>/dev/null
xdotool mousemove $((X + 869)) $((Y + 634)) click 1
for i in $(seq 1 40); do kill -0 $pid 2>/dev/null || break; sleep 0.5; done
if kill -0 $pid 2>/dev/null; then echo "still running after the close button" >"$out/result"; kill $pid; exit 0; fi
echo done >"$out/result"
SESSION
chown $user "$session"
runuser -u $user -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QTWEBENGINE_DISABLE_SANDBOX=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" sh "$session/session.sh" "$session" ||
    fail "the X session failed"

echo "log of lunaveil:"; cat "$session/lunaveil.log" 2>/dev/null || true
[ -z "$screenshot" ] || [ ! -f "$session/screen.png" ] || cp "$session/screen.png" "$screenshot"
[ "$(cat "$session/result" 2>/dev/null)" = done ] || fail "$(cat "$session/result" 2>/dev/null || echo 'the session did not finish')"
title=$(cat "$session/title")
[ "$title" = "Lunaveil 1.0.20101007 [免费版]" ] || fail "the window is titled '$title'"
[ ! -s "$session/boxes" ] || fail "a message box titled Lunaveil showed: the start-up recovery ran"
cmp "$data/data.mdb" "$embedded" || fail "$data/data.mdb is not the embedded database"
[ "$(stat -c %U "$data/data.mdb")" = $user ] || fail "data.mdb does not belong to $user"
! grep -q 'the page view did not load' "$session/lunaveil.log" || fail "the installed page view module did not load"
grep -q '\.htm$' "$session/pages" || fail "no page was written into $cache/Temp after a click"
[ ! -e "$cache/Temp" ] || fail "$cache/Temp is still there after the close"
echo "install-and-run: $(cat "$session/pages" | head -n 1) written, window '$title', data.mdb equal to $embedded"
