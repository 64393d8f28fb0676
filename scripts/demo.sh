#!/usr/bin/env bash
# The main job on the embedded default: a SQLite demo host database in ./demo-data.
# Creates it when absent and says what it holds; writes the SPED files (ECD and ECF) of
# every closed demo closing into ./out and checks each ("Arquivo gerado: N erros, M
# avisos"; the problems are in out/*.log and `apuracao check FILE` lists them again);
# with a display, opens the host window as well.
set -euo pipefail
cd "$(dirname "$0")/.."
# The first build takes a few minutes: one status line shows how far it is; the whole
# output stays in build/build.log and is shown when the build fails.
echo "Compilando o sistema (na primeira vez, alguns minutos)..."
mkdir -p build
if ! scripts/build.sh 2>&1 | scripts/progress.sh build/build.log; then
  cat build/build.log >&2
  echo "A compilação falhou: veja $PWD/build/build.log" >&2
  exit 1
fi
host=build/apps/korvo-host/korvo-host
apuracao=build/apps/apuracao/apuracao
if [ ! -f demo-data/host.db ]; then
  "$host" init --db demo-data --size demo
else
  "$host" describe --db demo-data
fi
mkdir -p out
echo
echo "Arquivos SPED das apurações fechadas:"
"$apuracao" closings --db demo-data | tail -n +2 | while read -r id company form start end assessment; do
  ecd="out/ECD_empresa${company}_${start:0:4}_${form}.txt"
  # Books declared in I012: the auxiliary journals for the summarised journal (R) and the
  # daily trial balances (B); the summarised journal the auxiliary book (A, Z) belongs to.
  case "$form" in
    R|B) livros=(--livros 3,4,5) ;;
    A|Z) livros=(--livros 11) ;;
    *) livros=() ;;
  esac
  ecf="out/ECF_empresa${company}_${start:0:4}_${assessment}.txt"
  # Each file is checked as soon as it is written: status 3 means written with errors
  # (the file stays), any other non-zero status that it could not be written.
  status=0
  "$apuracao" ecd --db demo-data --closing "$id" --out "$ecd" --ordem 1 "${livros[@]}" >out/ecd_$id.log 2>&1 || status=$?
  case $status in
    0|3) echo "  ECD da apuração $id (empresa $company, forma $form): $PWD/$ecd ($(grep -m1 '^Arquivo gerado' out/ecd_$id.log))" ;;
    # A book of an earlier year whose ECD layout the engine does not write says so.
    *) if grep -q 'ainda não é gerado' out/ecd_$id.log; then
         echo "  ECD da apuração $id: $(grep -m1 'ainda não é gerado' out/ecd_$id.log)"
       else
         echo "  ECD da apuração $id: falhou, veja $PWD/out/ecd_$id.log"
       fi ;;
  esac
  # The ECF exists from the books of 2014 on.
  if [ "${start:0:4}" -lt 2014 ]; then
    echo "  ECF da apuração $id: não há ECF para ${start:0:4} (a ECF começa com os livros de 2014)"
    continue
  fi
  status=0
  "$apuracao" ecf --db demo-data --closing "$id" --out "$ecf" >out/ecf_$id.log 2>&1 || status=$?
  case $status in
    0|3) echo "  ECF da apuração $id (empresa $company, apuração $assessment): $PWD/$ecf ($(grep -m1 '^Arquivo gerado' out/ecf_$id.log))" ;;
    *) echo "  ECF da apuração $id: falhou, veja $PWD/out/ecf_$id.log" ;;
  esac
done
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${CI:-}" != true ]; then
  echo
  echo "Abrindo a janela do sistema (korvo-host run)..."
  exec "$host" run --db demo-data
fi
