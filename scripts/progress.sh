#!/usr/bin/env bash
# Shows the progress of a build as one status line: reads the build's output (Ninja's
# "[n/N] ..." lines and anything else) on the standard input, keeps all of it in the log
# file given, and prints "Compilando: n de N (p%)". On a terminal the line is rewritten
# in place; elsewhere (a log, CI) a line is printed at every tenth of the way.
#   scripts/build.sh 2>&1 | scripts/progress.sh build/build.log
set -uo pipefail
log=${1:?log file}
: >"$log"
tty=false
[ -t 1 ] && tty=true
last_step=-1
shown=false
while IFS= read -r line; do
  printf '%s\n' "$line" >>"$log"
  if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
    n=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    percent=$(( total > 0 ? n * 100 / total : 100 ))
    if $tty; then
      printf '\rCompilando: %s de %s (%s%%)' "$n" "$total" "$percent"
      shown=true
    elif [ $(( percent / 10 )) -gt "$last_step" ]; then
      last_step=$(( percent / 10 ))
      printf 'Compilando: %s de %s (%s%%)\n' "$n" "$total" "$percent"
    fi
  fi
done
if $shown; then printf '\n'; fi
exit 0
