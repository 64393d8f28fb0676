#!/usr/bin/env bash
# Builds and runs every test. PostgreSQL tests run against KORVO_TEST_PG when it is set;
# otherwise a throwaway PostgreSQL 15 cluster is started here and stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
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
ctest --test-dir build --output-on-failure -j2 --timeout 900
