#!/usr/bin/env bash
# The build's status line of scripts/demo.sh: fed Ninja's output, scripts/progress.sh
# prints how far the build is (here, without a terminal, at every tenth of the way) and
# keeps every line of the output in its log.
set -euo pipefail
root=${1:?project folder}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
{
  echo "Installing: ninja-build"
  for i in $(seq 1 40); do echo "[$i/40] Building CXX object src/x$i.cpp.o"; done
  echo "warning: unused variable"
} | "$root/scripts/progress.sh" "$tmp/build.log" >"$tmp/out"
fail() { echo "FAIL: $*"; echo "--- output:"; cat "$tmp/out"; exit 1; }
[ "$(head -1 "$tmp/out")" = "Compilando: 1 de 40 (2%)" ] || fail "first status line"
[ "$(tail -1 "$tmp/out")" = "Compilando: 40 de 40 (100%)" ] || fail "last status line"
[ "$(wc -l <"$tmp/out")" -eq 11 ] || fail "one line per tenth of the way expected"
[ "$(wc -l <"$tmp/build.log")" -eq 42 ] || fail "the log keeps every line"
grep -q '^warning: unused variable$' "$tmp/build.log" || fail "the log keeps the build's messages"
# demo.sh shows the build through it instead of hiding the build's output.
grep -q 'scripts/build.sh 2>&1 | scripts/progress.sh' "$root/scripts/demo.sh" || fail "demo.sh does not show the progress"
echo "ok"
