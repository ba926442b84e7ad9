#!/usr/bin/env bash
# Checks that the Windows archive holds what a user unpacks and runs: the programs, the
# host's registration script and manifest templates, the README, and a license for
# each library built into the programs.
set -euo pipefail
archive=${1:?usage: check-archive.sh quelvar-VERSION-windows-x86_64.zip}
top=$(basename "$archive" .zip)
listing=$(unzip -Z1 "$archive")
missing=0
expect() {
  if ! grep -qxF "$top/$1" <<<"$listing"; then
    echo "missing from $(basename "$archive"): $1" >&2
    missing=1
  fi
}
for file in quelvar.exe quelvar-desktop.exe install-host.cmd chromium-host.json.in firefox-host.json.in README.txt; do
  expect "$file"
done
for library in libsodium openssl nghttp2 curl simdjson argon2 libasio-dev nlohmann-json3-dev mingw-w64 unicode-data; do
  if ! grep -q "^$top/licenses/$library/." <<<"$listing"; then
    echo "missing from $(basename "$archive"): licenses/$library" >&2
    missing=1
  fi
done
if grep -q "googletest" <<<"$listing"; then
  echo "$(basename "$archive") holds GoogleTest, which only the tests link" >&2
  missing=1
fi
exit $missing
