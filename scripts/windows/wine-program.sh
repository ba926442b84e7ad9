#!/usr/bin/env bash
# Stands in for a Linux program in the end-to-end tests: runs its Windows build under
# wine with the same arguments, standard streams and exit status.
#
#   wine-program.sh PROGRAM.exe [ARG]...
#
# Meant to run inside scripts/wine-session.sh, which sets the private WINEPREFIX and
# keeps one wine server up. wine hands the program every variable but HOME; a path in
# a variable or argument is read on the current drive, which for a folder outside the
# prefix is Z:, the Linux root, so /tmp/x names the same folder on both sides.
set -euo pipefail
: "${WINEPREFIX:?run inside scripts/wine-session.sh}"
exec wine "$@"
