#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, started for it and stopped after it. Tests
# that move the display's pointer run this way, so that no other test's window and no person's
# mouse is under it (and a developer's own pointer is never moved).
# Usage: own-display.sh COMMAND [ARGS...]   (OWN_DISPLAY_SCREEN sets the screen, default 1920x1080x24)
set -uo pipefail

# Xvfb picks a free display number itself and writes it to the given descriptor: two of these
# started at once never reach for the same one. Without -noreset the server resets whenever its
# last client leaves (a test's second connection, say) and drops a connection that arrives
# meanwhile.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 9 -screen 0 "${OWN_DISPLAY_SCREEN:-1920x1080x24}" -nolisten tcp -noreset 9>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT

display=
read -r -t 20 display <"$fifo"
if [ -z "$display" ]; then
    echo "own-display: Xvfb did not start" >&2
    exit 1
fi

DISPLAY=":$display" "$@"
