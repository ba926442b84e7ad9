#!/usr/bin/env bash
# Installs every Debian and npm package the build, the tests and the demo need.
# Idempotent: packages already present are skipped, so a second run is quick.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  libsodium-dev libssl-dev libargon2-dev libcurl4-openssl-dev unicode-data
  nlohmann-json3-dev libsimdjson-dev libasio-dev libgtest-dev libgmock-dev libbenchmark-dev
  ca-certificates nodejs util-linux iproute2 curl time chromium firefox-esr zip unzip man-db bash-completion zsh fish
  # Windows: the cross compiler, wine to run the tests, and the tools that build the
  # libraries from Debian's sources (scripts/windows-deps.sh).
  g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev autoconf automake libtool
  # The test that OpenSSL looks up no file of its own follows the files opened.
  strace
)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# Node packages of the reference service and the end-to-end tests.
for dir in devservice e2e; do
  if [ -f "$dir/package.json" ]; then
    if [ ! -d "$dir/node_modules" ] || [ "$dir/package.json" -nt "$dir/node_modules" ]; then
      (cd "$dir" && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund --loglevel=error; else npm install --no-audit --no-fund --loglevel=error; fi)
      touch "$dir/node_modules"
    fi
  fi
done
