#!/usr/bin/env bash
# Runs a command with one wine server kept up for its whole length, in a private prefix:
#
#   wine-session.sh PREFIX COMMAND [ARG]...
#
# The first start creates the prefix (about 10 s); later ones reuse it. With the server
# up, each Windows program starts in a fraction of a second. `wineserver -p` detaches,
# so the server is stopped afterwards with `wineserver -k` on the same prefix, whatever
# the command's outcome.
set -euo pipefail

(($# >= 2)) || { echo "usage: wine-session.sh PREFIX COMMAND [ARG]..." >&2; exit 2; }
mkdir -p "$1"
WINEPREFIX="$(cd "$1" && pwd)"
shift
export WINEPREFIX WINEDEBUG=-all
# No downloads of wine's .NET and browser engines: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

stop() { wineserver -k 2>/dev/null || true; }
trap stop EXIT
wineserver -p
wineboot -i >/dev/null 2>&1   # quick when the prefix exists
"$@"
