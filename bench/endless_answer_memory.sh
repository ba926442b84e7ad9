#!/usr/bin/env bash
# Peak memory of quelvar against a vault listing that never ends (see the .mjs).
# Usage: bench/endless_answer_memory.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
binary="$PWD/$build/quelvar-cli/quelvar"
[ -x "$binary" ] || { echo "no quelvar binary at $binary" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 1; }
exec node bench/endless_answer_memory.mjs "$binary"
