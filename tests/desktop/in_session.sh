#!/usr/bin/env bash
# Runs a command on a desktop of its own: a private session bus (dbus-run-session) and a virtual
# X display (xvfb-run), so that what it starts meets neither the user's bus nor their screen.
set -euo pipefail
for tool in dbus-run-session xvfb-run playerctl gdbus; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (packages dbus xvfb playerctl libglib2.0-bin)"
    exit 77
  fi
done
export TALLOWHORN_PRIVATE_SESSION=1
# The bus daemon's note that it may not raise its file limit is not ours to show.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" "$@" \
  2> >(grep -v 'Failed to set fd limit' >&2)
