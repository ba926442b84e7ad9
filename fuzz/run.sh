#!/usr/bin/env bash
# Builds the quelvar-desktop fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a number of seconds.
#   fuzz/run.sh [SECONDS]        default 60
# The growing corpus and any crash inputs stay in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
out=build-fuzz
mkdir -p "$out/corpus"
cp -n fuzz/seeds/* "$out/corpus/"

sources=()
for f in quelvar-desktop/src/*.cpp; do
  case "$f" in *_test.cpp | */main.cpp) ;; *) sources+=("$f") ;; esac
done
# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I quelvar-desktop/src fuzz/desktop_host_fuzzer.cpp "${sources[@]}" \
  $(pkg-config --cflags --libs icu-uc) -o "$out/desktop_host_fuzzer"

# -rss_limit_mb: one input may legitimately hold a 1 MiB frame plus its answer.
"$out/desktop_host_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
  -dict=fuzz/desktop_host.dict -max_len=1100000 -rss_limit_mb=4096 \
  -artifact_prefix="$out/" "$out/corpus"
