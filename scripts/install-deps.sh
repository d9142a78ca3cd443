#!/usr/bin/env bash
# Installs, idempotently, every Debian package the build, the program and the tests need.
#   bash scripts/install-deps.sh [all|build|tex]
# `build` installs what building needs and `tex` the TeX distribution (about as much again to fetch
# and unpack, needed only to run), so that the test command can build while TeX is installed.
set -euo pipefail
part=${1:-all}

packages=(
  # build
  build-essential cmake ninja-build pkg-config git ca-certificates ccache
  # native libraries
  libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev
  libzip-dev zlib1g-dev libbrotli-dev libpcre2-dev libicu-dev
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev
  libisal-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth webkit2gtk-driver dbus-x11 at-spi2-core openssl python3 unzip
  # the end-to-end harness holds keys through XTEST (tests/e2e/lib/hold_key.py) and builds the
  # damage meter that counts repainted pixels (tests/e2e/lib/damage_meter.c)
  libxtst6 libx11-dev libxdamage-dev
  # a real Secret Service on a private session bus, for the sign-in tests
  gnome-keyring dbus-daemon dbus-bin
  # an input method (IBus and its GTK 3 module) on a private session bus, and another program's
  # clipboard, for the tests of the window's input order
  ibus ibus-gtk3 xclip
  # the sanitizer build (unit tests and fuzz targets): clang with libFuzzer and the sanitizers' runtime
  clang libclang-rt-14-dev
  # the interface build (apps/frontend/tools/preview installs its own browser when first used)
  nodejs npm
)
tex_packages=(
  # TeX: engines, SyncTeX tool, Arabic and French support, fonts
  texlive-binaries texlive-latex-base texlive-latex-recommended texlive-latex-extra
  texlive-xetex texlive-luatex texlive-fonts-recommended texlive-lang-arabic
  texlive-lang-french texlive-lang-english texlive-science fonts-hosny-amiri
  # PDF checks in the TeX tests (pdffonts)
  poppler-utils
)
case $part in
  all) packages+=("${tex_packages[@]}") ;;
  build) ;;
  tex) packages=("${tex_packages[@]}") ;;
  *) echo "usage: install-deps.sh [all|build|tex]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node may come from elsewhere than Debian; accept any node >= 20 already on PATH.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
