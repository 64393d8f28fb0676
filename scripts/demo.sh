#!/usr/bin/env bash
# The main job on the embedded default: a SQLite demo host database in ./demo-data.
# Creates it when absent and says what it holds; writes the SPED files (ECD and ECF) of
# the demo closings into ./out; with a display, opens the host window as well.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
host=build/apps/korvo-host/korvo-host
if [ ! -f demo-data/host.db ]; then
  "$host" init --db demo-data --size demo
else
  "$host" describe --db demo-data
fi
