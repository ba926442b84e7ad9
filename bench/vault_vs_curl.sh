#!/usr/bin/env bash
# quelvar list --json and get over 10,000 and 100,000 items against curl fetching the
# same answer from a static server; needs `npm ci` in devservice/ and e2e/.
# Usage: bench/vault_vs_curl.sh [build-dir] [runs] [sizes] [other-quelvar]
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/vault_vs_curl.mjs "${1:-build}" "${2:-7}" "${3:-10000,100000}" ${4:+"$4"}
