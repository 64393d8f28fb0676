#!/usr/bin/env bash
# bench/run.sh [--items N] [--db TARGET] [--runs R]
# Builds the project, creates (or reuses) a large host database and prints the table of
# floor, ECD and ECF times, their ratios, peak memory and lines per second, then the time
# and peak memory of `apuracao check` on the two files; the last line is
# "ecd_ratio=X ecf_ratio=Y ecd_rss_mb=M ecf_rss_mb=M check_ratio=Z check_rss_mb=M"
# (check_ratio: checking the ECD over generating it).
set -euo pipefail
cd "$(dirname "$0")/.."
items=1000000; db=""; runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --items) items=$2; shift 2 ;;
    --db) db=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: bench/run.sh [--items N] [--db TARGET] [--runs R]" >&2; exit 2 ;;
  esac
done
scripts/build.sh >/dev/null
[ -n "$db" ] || db="bench-data/items-$items"
exec build/bench/korvo-bench run --db "$db" --items "$items" --runs "$runs" --bin build
