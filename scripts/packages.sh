#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, when missing,
# and those named as arguments (scripts/fuzz.sh asks for clang).
set -euo pipefail
pkgs=("$@" build-essential cmake ninja-build pkg-config ccache qt6-base-dev qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools
      libqt6sql6-sqlite libqt6sql6-psql libqt6svg6 libxlsxwriter-dev libsqlite3-dev libgtest-dev libgmock-dev
      postgresql-15 poppler-utils python3-xlrd xvfb xauth)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -q >/dev/null
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
