#!/usr/bin/env bash
# quelvar list --json of 10,000 items against curl fetching the same answer; needs
# `npm ci` in devservice/ and e2e/. Usage: bench/list_vs_curl.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/list_vs_curl.mjs "${1:-build}" "${2:-7}"
