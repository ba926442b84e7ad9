#!/usr/bin/env bash
# Runs every benchmark of a build folder (default: build). In-process benchmarks use
# Google Benchmark; the others time whole processes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for bench in "$build"/bench/cli_* "$build"/bench/desktop_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done
for script in bench/*.sh; do
  [ "$script" = bench/run.sh ] && continue
  echo "== $script"
  bash "$script" "$build"
done
