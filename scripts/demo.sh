#!/usr/bin/env bash
# The walk-through: starts the reference service with a demo account, then runs every
# quelvar command against it in a throw-away configuration folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
quelvar="$PWD/$build/quelvar-cli/quelvar"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

step() { printf '\n\033[1m$ %s\033[0m\n' "$*"; }

step quelvar --version
"$quelvar" --version
step quelvar device init
"$quelvar" device init
step quelvar lock
"$quelvar" lock
