#!/usr/bin/env bash
# Builds the libFuzzer targets (clang; AddressSanitizer, UndefinedBehaviorSanitizer and
# coverage on the targets and on the core libraries they link) in build-fuzz/ and runs
# each for a number of seconds, one after another.
#   fuzz/run.sh [SECONDS] [TARGET...]     default 600 seconds, every target
# Targets: the parsers of outside input in quelvar (fuzz/<target>_fuzzer.cpp) and the
# desktop host's. Each starts from its committed seeds (fuzz/seeds/<target>/, read
# only) and the corpus it grew before (build-fuzz/corpus/<target>/); crash inputs go
# to build-fuzz/artifacts/<target>/, the output to build-fuzz/logs/<target>.log.
# Ends with one summary line per target (executions, edges, outcome) and fails when
# any target found a crash. FUZZ_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
out="${FUZZ_BUILD:-build-fuzz}"
all_targets=(command_line session_file device_key vault_items record_document opaque_ke2 login_answers
             breach_range service_answers secret_references desktop_host json_reader)
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")

# Largest input per target: room for a nesting deep enough to matter in the JSON
# readers, small where the format is small. The desktop host reads frames of up to
# 1 MiB, and one input may hold a frame plus its answer.
max_len() {
  case "$1" in
    device_key) echo 512 ;;
    opaque_ke2) echo 1024 ;;
    command_line | session_file) echo 8192 ;;
    login_answers | breach_range) echo 16384 ;;
    desktop_host) echo 1100000 ;;
    *) echo 65536 ;;
  esac
}

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=true
if [ ! -f "$out/CMakeCache.txt" ]; then
  # -O1 keeps the assertions and the stack traces readable; the sanitizers make up the rest.
  CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS=-O1 \
    -DCMAKE_CXX_FLAGS=-O1 -DQUELVAR_FUZZ=ON -DQUELVAR_BENCH=OFF >/dev/null
fi
cmake --build "$out" -j "${FUZZ_JOBS:-$(nproc)}" --target fuzzers

mkdir -p "$out/logs"
summary=()
failed=0
for target in "${targets[@]}"; do
  binary="$out/fuzz/${target}_fuzzer"
  [ -x "$binary" ] || { echo "fuzz/run.sh: no target $target" >&2; exit 2; }
  corpus="$out/corpus/$target"
  artifacts="$out/artifacts/$target"
  log="$out/logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "fuzz/seeds/$target"
  options=(-max_total_time="$seconds" -print_final_stats=1 -max_len="$(max_len "$target")"
           -rss_limit_mb=4096 -timeout=30 -artifact_prefix="$artifacts/")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
  echo "fuzz/run.sh: $target for ${seconds}s (log $log)"
  status=0
  "$binary" "${options[@]}" "$corpus" "fuzz/seeds/$target" >"$log" 2>&1 </dev/null || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  if ((status == 0)); then
    outcome="no findings"
  else
    failed=1
    outcome="FINDING (exit $status): $(grep -m 1 -E '^==[0-9]+==ERROR|^SUMMARY|fuzz check failed|runtime error' "$log" || echo "see log")"
    tail -n 40 "$log" >&2
  fi
  summary+=("$(printf '%-16s executions %-10s edges %-6s %s' "$target" "${executions:-?}" "${edges:-?}" "$outcome")")
done
printf '%s\n' "${summary[@]}"
exit "$failed"
