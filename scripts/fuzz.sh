#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang++ and runs each one: first over its seed corpus
# (fuzz/corpus/<target>), then for SECONDS of fuzzing. New inputs go to <build>/corpus/<target>,
# never into the tree; an input that crashes a target or fails one of its checks is kept as
# <build>/artifacts/<target>-crash-... and the script fails.
#
#   scripts/fuzz.sh BUILD_DIR SECONDS [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
seconds=$2
jobs=${3:-2}
targets=(shader_decoder geometry_pragma property_list string_numbers string_codecs string_search paths)

# GANTRY_WERROR=ON (make passes it): the project's warnings are errors, as in CI.
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DGANTRY_WERROR="${GANTRY_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
mkdir -p "$build/artifacts"

# Leaks are faults like any other; the fuzz targets load no GL driver, so nothing is suppressed.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  log="$build/$target.log"
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/fuzz_$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    failed+=("$target")
    tail -n 40 "$log"
  fi
  grep -E "^stat::(number_of_executed_units|average_exec_per_sec)|DONE" "$log" | tr '\n' ' ' || true
  echo
done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]} (inputs in $build/artifacts/)"
  exit 1
fi
