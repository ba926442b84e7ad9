#!/usr/bin/env bash
# quelvar audit of 2,000 records with distinct breach-range prefixes against `curl -K`
# fetching the same 2,000 range URLs one after another on one kept-alive connection
# without proofs (and once more with quelvar's headers, proofs made beforehand), all
# served the development service's answers by a fixed-answer server on 127.0.0.1.
# Usage: bench/audit_vs_curl.sh [BUILD_DIR] [ROUNDS] [OTHER_QUELVAR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
binary="$PWD/$build/quelvar-cli/quelvar"
[ -x "$binary" ] || { echo "no quelvar binary at $binary" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 1; }
[ -d devservice/node_modules ] || (cd devservice && npm ci --silent)
exec node bench/audit_vs_curl.mjs "$binary" "$rounds" ${3:+"$(realpath "$3")"}
