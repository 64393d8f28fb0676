#!/usr/bin/env bash
# Builds and runs every test. PostgreSQL tests run against KORVO_TEST_PG when it is set;
# otherwise a throwaway PostgreSQL 15 cluster is started here and stopped at the end.
#
#   scripts/test.sh              the release tree ./build
#   scripts/test.sh --sanitize   a second tree ./build-sanitize with AddressSanitizer and
#                                UndefinedBehaviorSanitizer; any report fails its test.
#                                It builds and runs the engine and framework suites (the
#                                screens' suites stay on the release tree: a sanitized
#                                build of everything does not fit CI's time on two cores).
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=false
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=true ;;
    *) echo "usage: scripts/test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done
if $sanitize; then
  scripts/packages.sh
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO_SANITIZE=ON >/dev/null
  suites=(test_db test_hostdb test_sped test_validate test_ecd test_ecf test_taxbooks
          test_closing_rules test_closing_generation test_framework)
  # The command-line programs too: the engine suites run them.
  ninja -C build-sanitize "${suites[@]}" apuracao korvo-host
  tree=build-sanitize
  labels="^($(IFS='|'; echo "${suites[*]}"))\$"
  # Reports abort the process (a failed test, never a line lost in the log); leaks of the
  # platform libraries the program does not own are listed in tools/lsan.supp.
  export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
else
  scripts/build.sh
  tree=build
  labels=""
fi
pgdir=""
cleanup() { [ -n "$pgdir" ] && tools/pg-throwaway.sh stop "$pgdir"; [ -n "$pgdir" ] && rm -rf "$pgdir"; return 0; }
trap cleanup EXIT
if [ -z "${KORVO_TEST_PG:-}" ]; then
  pgdir=$(mktemp -d /tmp/korvo-pg-XXXXXX)
  if uri=$(tools/pg-throwaway.sh start "$pgdir"); then
    export KORVO_TEST_PG="$uri"
  else
    echo "PostgreSQL did not start: see $pgdir" >&2
    [ "${CI:-}" = true ] && exit 1
  fi
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$tree" --output-on-failure -j2 --timeout 900 ${labels:+-L "$labels"}
