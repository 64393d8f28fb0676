#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in ./build-fuzz and runs each for N
# seconds (default 60): the named-parameter parser, the search and filter statement
# builder and the PostgreSQL target. Not part of CI.
#
#   scripts/fuzz.sh [seconds]
#
# Each target keeps its corpus in build-fuzz/corpus/TARGET, so a later run starts where
# the last one stopped. An input that breaks a property (or crashes, or trips a
# sanitizer) is written to build-fuzz/findings/ and the script ends with status 1; run
# the target on that file to see the report again, and add the input as a case of the
# randomised test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [seconds]" >&2; exit 2 ;;
esac
scripts/packages.sh clang-14 libclang-rt-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DKORVO_FUZZ=ON >/dev/null
targets=(fuzz_named_parameters fuzz_filter fuzz_postgres_target)
ninja -C build-fuzz "${targets[@]}"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/findings
status=0
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  echo "== $t: $seconds s" >&2
  build-fuzz/fuzz/"$t" -max_total_time="$seconds" -dict=fuzz/parsers.dict -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$t-" "build-fuzz/corpus/$t" || status=1
done
exit $status
