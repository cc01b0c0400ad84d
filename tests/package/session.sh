#!/bin/sh
# The X session of run-as-installed.sh, run inside its namespaces as the ordinary uid: starts Xvfb and the
# lunaveil that lies in /usr/bin, clicks the first entry, closes the window, and leaves what it saw in OUT
# (result: "done" or what went wrong; title, boxes, pages, screen.png, lunaveil.log, xvfb.log).
# The namespaces' own /tmp and network hold the display's sockets, so display :1 is free and no other client
# can reach it.
# The window centres itself on the 1280x1024 screen; positions below are the design's (Unit1.ui): the grid's first
# row and the close button, relative to the window.
# Usage: session.sh OUT
set -u
out=$1
[ "$(id -u)" -ne 0 ] || { echo "the session runs as uid 0, not as an ordinary uid" >"$out/result"; exit 0; }
if [ -w /usr/bin ]; then echo "/usr/bin is writable here, so the run proves nothing" >"$out/result"; exit 0; fi
[ "$(command -v lunaveil)" = /usr/bin/lunaveil ] || { echo "lunaveil is not in /usr/bin" >"$out/result"; exit 0; }
Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
export DISPLAY=:1
for i in $(seq 1 60); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.5
done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start (see xvfb.log)" >"$out/result"; exit 0; }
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
# The page view starts once the list has painted: the engine's view then shows as a native child window inside
# the main window, whose own window stays the same. Wait for it (a slow machine takes its time).
for i in $(seq 1 120); do
    xwininfo -children -id "$window" 2>/dev/null | grep -q '^ *0x' && break
    sleep 0.5
done
xwininfo -children -id "$window" 2>/dev/null | grep -q '^ *0x' ||
    { echo "the page view did not appear in the main window" >"$out/result"; kill $pid 2>/dev/null; exit 0; }
xdotool getwindowname "$window" >"$out/title"
xdotool search --onlyvisible --name '^Lunaveil$' >"$out/boxes" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$window")"
# Click the first row until its page is written (a click before the grid takes input is lost), for 30 s at most.
for i in $(seq 1 60); do
    [ $((i % 10)) -eq 1 ] && xdotool mousemove $((X + 60)) $((Y + 232)) click 1
    ls "$HOME/.cache/lunaveil/Temp" 2>/dev/null | grep -q '\.htm$' && break
    sleep 0.5
done
sleep 1
ls "$HOME/.cache/lunaveil/Temp" >"$out/pages" 2>/dev/null
import -window root "$out/screen.png" 2>/dev/null
xdotool mousemove $((X + 869)) $((Y + 634)) click 1
for i in $(seq 1 120); do kill -0 $pid 2>/dev/null || break; sleep 0.5; done
if kill -0 $pid 2>/dev/null; then echo "still running after the close button" >"$out/result"; kill $pid; exit 0; fi
echo done >"$out/result"
