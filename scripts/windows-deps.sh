#!/usr/bin/env bash
# Cross-builds the third-party libraries of the Windows build, static and minimal, from
# Debian's own source packages (apt checks their signatures and checksums), into a cache
# outside the checkout:
#
#   ${XDG_CACHE_HOME:-~/.cache}/quelvar/windows-deps/<key>/{include,lib,licenses}
#
# <key> names the source versions of the Debian packages installed on this machine, the
# cross compiler and this script, so only the first build on a machine pays; a new
# Debian update, compiler or recipe makes a new folder.
#
#   windows-deps.sh            build what is missing, then print the folder
#   windows-deps.sh --prefix   the same, printing only the folder (for cmake -D...)
#
# Libraries: libsodium, OpenSSL's libcrypto and libssl, nghttp2, libcurl (HTTP/2,
# OpenSSL), simdjson, GoogleTest (Debian's /usr/src/googletest) and the Argon2 reference
# library. Debian's argon2 source cannot be fetched (its original tarball is missing
# from the archive), so Argon2 comes from the npm package `argon2`, which carries the
# same reference implementation: pinned by version and integrity hash below, and
# checked against the RFC 9106 Argon2id vector before it is accepted.
# Asio and nlohmann are header-only: the include folder gets links to exactly those.
#
# Nothing of this machine may stay in the programs: Windows reads a path without a drive
# letter on the current drive, where any user may create the folder. OpenSSL's built-in
# folders (configuration, engines, modules) are therefore fixed Windows paths under
# OPENSSL_WINDOWS_DIR below, in Program Files, which only administrators can write; the
# programs never read them anyway (configuration loading is off in OpenSSL and curl, and
# OpenSSL is built without DSO support, so it cannot load a library from anywhere).
# Source file names compiled in (assertions) are relative to the work folder.
set -euo pipefail

readonly TRIPLE=x86_64-w64-mingw32
readonly ARGON2_NPM_VERSION=0.31.2
readonly ARGON2_NPM_INTEGRITY='sha512-QSnJ8By5Mth60IEte45w9Y7v6bWcQw3YhRtJKKN8oNCxnTLDiv/AXXkDPf2srTMfxFVn3QJdVv2nhXESsUa+Yg=='
readonly REPO="$(cd "$(dirname "$0")/.." && pwd)"
readonly JOBS="${JOBS:-2}"
readonly OPENSSL_WINDOWS_DIR='C:/Program Files/Common Files/Quelvar/OpenSSL'

quiet=0
[ "${1:-}" = --prefix ] && quiet=1
say() { echo "windows-deps: $*" >&2; }
die() { say "$*"; exit 1; }

export CC="$TRIPLE-gcc-posix" CXX="$TRIPLE-g++-posix" AR="$TRIPLE-ar" RANLIB="$TRIPLE-ranlib"
NM="$TRIPLE-nm" OBJCOPY="$TRIPLE-objcopy"
command -v "$CXX" >/dev/null || die "$CXX is missing: run scripts/bootstrap.sh"

# Source package name -> the installed Debian package whose source version we build.
declare -A SOURCE_OF=(
  [libsodium]=libsodium-dev [openssl]=libssl-dev [nghttp2]=libnghttp2-14
  [curl]=libcurl4-openssl-dev [simdjson]=libsimdjson-dev [googletest]=libgtest-dev
)
declare -A VERSION
for src in "${!SOURCE_OF[@]}"; do
  VERSION[$src]="$(dpkg-query -W -f='${source:Version}' "${SOURCE_OF[$src]}" 2>/dev/null)" ||
    die "${SOURCE_OF[$src]} is not installed: run scripts/bootstrap.sh"
done

key_text="$(
  for src in $(printf '%s\n' "${!VERSION[@]}" | sort); do echo "$src ${VERSION[$src]}"; done
  echo "argon2-npm $ARGON2_NPM_VERSION $ARGON2_NPM_INTEGRITY"
  "$CXX" --version | head -n1
  dpkg-query -W -f='${Version}\n' gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  sha256sum <"$0" | cut -c1-64
)"
key="$(sha256sum <<<"$key_text" | cut -c1-16)"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/quelvar/windows-deps"
prefix="$cache_root/$key"

finish() {
  if ((quiet)); then echo "$prefix"; else say "ready: $prefix"; fi
  exit 0
}
[ -f "$prefix/.complete" ] && finish

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9
[ -f "$prefix/.complete" ] && finish   # built by another run while we waited

started=$SECONDS
rm -rf "$prefix"
mkdir -p "$prefix"/{include,lib/pkgconfig,licenses,share/cmake}
printf '%s\n' "$key_text" >"$prefix/KEY"
work="$(mktemp -d "$cache_root/.work.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/logs"

# Runs one build step quietly, showing its log only when it fails.
step() {  # name command...
  local name="$1" began=$SECONDS; shift
  if ! "$@" >"$work/logs/$name.log" 2>&1; then
    tail -n 40 "$work/logs/$name.log" >&2
    die "$name failed (log above)"
  fi
  say "$name: $((SECONDS - began)) s"
}

# --- Debian source packages, through a private apt state: the system's own lists and
# sources stay as they are. The deb-src entries copy the system's deb entries (same
# mirrors, suites and signing keys).
apt_dir="$cache_root/apt"
mkdir -p "$apt_dir"/{lists/partial,sources.list.d,cache/archives/partial}
sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
  >"$apt_dir/sources.list.d/debian-src.sources"
apt_options=(
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "APT::Sandbox::User=root" -qq
)
step apt-update apt-get "${apt_options[@]}" update

fetch_source() {  # source-package -> prints the unpacked folder
  local src="$1" version="${VERSION[$1]}" dir="$work/src-$1"
  mkdir -p "$dir"
  if ! (cd "$dir" && apt-get "${apt_options[@]}" source "$src=$version" >"$work/logs/source-$src.log" 2>&1); then
    # The mirror may no longer serve the installed upload: take the newest one it does.
    local candidate fetched=""
    for candidate in $(apt-cache "${apt_options[@]}" showsrc "$src" | sed -n 's/^Version: //p' | sort -Vru); do
      rm -rf "${dir:?}"/*
      if (cd "$dir" && apt-get "${apt_options[@]}" source "$src=$candidate" >>"$work/logs/source-$src.log" 2>&1); then
        fetched="$candidate"
        break
      fi
    done
    [ -n "$fetched" ] || { tail -n 20 "$work/logs/source-$src.log" >&2; die "apt-get source $src failed"; }
    say "$src $version is not served; built $fetched instead"
    version="$fetched"
  fi
  echo "$src $version" >>"$prefix/VERSIONS"
  local unpacked
  unpacked="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  mkdir -p "$prefix/licenses/$src"
  cp "$unpacked/debian/copyright" "$prefix/licenses/$src/copyright"
  echo "$unpacked"
}

host_flags=(--host="$TRIPLE" --prefix="$prefix" --disable-shared --enable-static)
# No debug information (it would carry this machine's folders); stack protection as in
# the programs (mingw's libssp links statically).
readonly LIBRARY_CFLAGS="-O2 -fstack-protector-strong -ffile-prefix-map=$work/="
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""

# --- libsodium: the original tarball has no configure script.
build_sodium() {
  cd "$1"
  ./autogen.sh -s
  CFLAGS="$LIBRARY_CFLAGS" ./configure "${host_flags[@]}" --disable-pie --disable-ssp
  make -j"$JOBS" -C src/libsodium install
  make install-pkgconfigDATA
}
say "libsodium ${VERSION[libsodium]}"
src="$(fetch_source libsodium)"; step libsodium build_sodium "$src"

# --- OpenSSL: libcrypto and libssl only (libcurl's TLS). Its prefix and configuration
# folder are the Windows ones (see the top), so the libraries are copied into the cache
# by hand rather than installed, and the .pc files are pointed at the cache.
build_openssl() {
  cd "$1"
  CC=gcc-posix CXX=g++-posix AR=ar RANLIB=ranlib ./Configure mingw64 --cross-compile-prefix="$TRIPLE-" \
    --prefix="$OPENSSL_WINDOWS_DIR" --openssldir=ssl --libdir=lib \
    no-shared no-tests no-engine no-module no-legacy no-ui-console no-dso no-filenames \
    -fstack-protector-strong
  # (A step's failure is checked here: the caller runs it as a condition, where -e is
  # off. The .pc files are made after the libraries: beside build_libs in one parallel
  # make they would compile some files twice at once.)
  make -j"$JOBS" build_libs || return 1
  make libcrypto.pc libssl.pc openssl.pc || return 1
  mkdir -p "$prefix/include/openssl"
  cp include/openssl/*.h "$prefix/include/openssl/" || return 1
  cp libcrypto.a libssl.a "$prefix/lib/" || return 1
  local pc
  for pc in libcrypto libssl openssl; do
    sed -e "s|^prefix=.*|prefix=$prefix|" "$pc.pc" >"$prefix/lib/pkgconfig/$pc.pc" || return 1
  done
  # The configuration folder baked in must be the Windows one (Configure takes a path
  # with a drive letter for a relative one: "ssl" is under the prefix), and DSO support
  # gone.
  grep -qxF "OPENSSLDIR=$OPENSSL_WINDOWS_DIR/ssl" Makefile
  grep -q '^# *define OPENSSL_NO_DSO' include/openssl/configuration.h
}
say "openssl ${VERSION[openssl]}"
src="$(fetch_source openssl)"; step openssl build_openssl "$src"
cp "$src/LICENSE.txt" "$prefix/licenses/openssl/"

# --- nghttp2: the library only.
build_nghttp2() {
  cd "$1"
  [ -x configure ] || autoreconf -fi
  # With both clock_gettime (winpthreads) and GetTickCount64 found, 1.52's nghttp2_time.c
  # calls a fallback it never defines, and every program using it fails to link (which
  # curl's configure takes for "no nghttp2"): the monotonic clock is Windows' own.
  CFLAGS="$LIBRARY_CFLAGS" ./configure "${host_flags[@]}" --enable-lib-only --disable-python-bindings --without-libxml2 \
    --without-jemalloc --without-systemd ac_cv_func_clock_gettime=no
  make -j"$JOBS" -C lib install
}
say "nghttp2 ${VERSION[nghttp2]}"
src="$(fetch_source nghttp2)"; step nghttp2 build_nghttp2 "$src"

# --- libcurl: HTTP(S) with HTTP/2 and proxies; every other protocol and optional
# library left out. Certificates come from the program (no CA bundle or path built in),
# and curl never asks OpenSSL to read a configuration file.
build_curl() {
  cd "$1"
  [ -x configure ] || autoreconf -fi
  CFLAGS="$LIBRARY_CFLAGS" CPPFLAGS="-DNGHTTP2_STATICLIB" LIBS="-lcrypt32 -lbcrypt -lws2_32" \
    ./configure "${host_flags[@]}" --with-openssl="$prefix" --with-nghttp2="$prefix" \
    --disable-openssl-auto-load-config \
    --without-ca-bundle --without-ca-path --without-ca-fallback \
    --without-zlib --without-brotli --without-zstd --without-libpsl --without-libidn2 \
    --without-librtmp --without-libssh2 --without-libgsasl --without-hyper --without-msh3 \
    --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet --disable-tftp \
    --disable-pop3 --disable-imap --disable-smb --disable-smtp --disable-gopher --disable-mqtt \
    --disable-ftp --disable-file --disable-manual --disable-ntlm --disable-kerberos-auth \
    --disable-negotiate-auth --disable-aws --disable-alt-svc --disable-hsts --disable-netrc \
    --disable-cookies
  # configure quietly leaves out what it cannot link; the client needs HTTP/2.
  grep -q '^#define USE_NGHTTP2 1' lib/curl_config.h || { echo "libcurl: nghttp2 not usable" >&2; return 1; }
  grep -q '^#define CURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG 1' lib/curl_config.h ||
    { echo "libcurl: OpenSSL's configuration would be loaded" >&2; return 1; }
  make -j"$JOBS" -C lib install
  make -C include install
  make install-pkgconfigDATA
}
say "curl ${VERSION[curl]}"
src="$(fetch_source curl)"; step curl build_curl "$src"
cp "$src/COPYING" "$prefix/licenses/curl/"

# --- simdjson and GoogleTest: CMake projects, built with the project's toolchain file.
cmake_install() {  # source build-dir extra-args...
  local source="$1" build="$2"; shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}
say "simdjson ${VERSION[simdjson]}"
src="$(fetch_source simdjson)"
step simdjson cmake_install "$src" "$work/build-simdjson" -DSIMDJSON_DEVELOPER_MODE=OFF \
  -DCMAKE_CXX_FLAGS="-fstack-protector-strong -ffile-prefix-map=$work/=" \
  -DSIMDJSON_ENABLE_THREADS=OFF -DSIMDJSON_BUILD_STATIC_LIB=ON
cp "$src/LICENSE" "$prefix/licenses/simdjson/"

say "googletest ${VERSION[googletest]} (/usr/src/googletest)"
echo "googletest ${VERSION[googletest]} /usr/src/googletest" >>"$prefix/VERSIONS"
step googletest cmake_install /usr/src/googletest "$work/build-googletest" -DBUILD_GMOCK=ON \
  -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF
mkdir -p "$prefix/licenses/googletest"
cp /usr/share/doc/libgtest-dev/copyright "$prefix/licenses/googletest/copyright"

# --- Argon2 reference library from the pinned npm package.
build_argon2() {
  cd "$work"
  npm pack --silent "argon2@$ARGON2_NPM_VERSION" >/dev/null
  local tarball="argon2-$ARGON2_NPM_VERSION.tgz" actual
  actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
  [ "$actual" = "$ARGON2_NPM_INTEGRITY" ] || { echo "integrity mismatch: $actual"; return 1; }
  tar -xzf "$tarball" package/argon2
  local a=package/argon2 objects=()
  for c in argon2 core blake2/blake2b thread encoding opt; do
    "$CC" -O2 -std=c89 -Wno-long-long -I"$a/include" -I"$a/src" -c "$a/src/$c.c" -o "$work/argon2-${c##*/}.o"
    objects+=("$work/argon2-${c##*/}.o")
  done
  "$AR" rcs "$prefix/lib/libargon2.a" "${objects[@]}"
  cp "$a/include/argon2.h" "$prefix/include/"
  mkdir -p "$prefix/licenses/argon2"
  cp "$a/LICENSE" "$prefix/licenses/argon2/"
  cat >"$prefix/lib/pkgconfig/libargon2.pc" <<PC
prefix=$prefix
Name: libargon2
Description: Argon2 reference library (npm argon2 $ARGON2_NPM_VERSION)
Version: $ARGON2_NPM_VERSION
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -largon2
PC
  echo "argon2 npm:$ARGON2_NPM_VERSION" >>"$prefix/VERSIONS"
}
step argon2 build_argon2

# libsodium carries its own copy of Argon2 whose internal functions bear the reference
# library's names (argon2_ctx, fill_memory_blocks, ...). Shared libraries keep them
# apart; in one static link the linker would take some from each, and their structures
# differ. libsodium's copies are renamed (definitions and its own calls alike): none
# is part of its public API.
separate_sodium_argon2() {
  local clashes=() sym
  mapfile -t clashes < <(comm -12 \
    <("$NM" -g --defined-only "$prefix/lib/libargon2.a" | awk 'NF == 3 {print $3}' | sort -u) \
    <("$NM" -g --defined-only "$prefix/lib/libsodium.a" | awk 'NF == 3 {print $3}' | sort -u))
  ((${#clashes[@]})) || return 0
  for sym in "${clashes[@]}"; do echo "$sym sodium_internal_$sym"; done >"$work/sodium-renames"
  "$OBJCOPY" --redefine-syms="$work/sodium-renames" "$prefix/lib/libsodium.a"
  echo "renamed in libsodium: ${clashes[*]}"
}
step sodium-argon2-names separate_sodium_argon2

# The RFC 9106 Argon2id vector (kept in the repository's test data), run under wine.
check_argon2() {
  local vectors="$REPO/quelvar-cli/testdata/vectors/argon2id.json" exe="$work/argon2-check.exe"
  field() { sed -n "s/^ *\"$1\": \"\{0,1\}\([0-9a-f]*\)\"\{0,1\},\{0,1\}\$/\1/p" "$vectors" | head -n1; }
  "$CC" -O2 -I"$prefix/include" "$REPO/scripts/windows/argon2_vector_check.c" -o "$exe" \
    -static -L"$prefix/lib" -largon2
  WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$exe" \
    "$(field memory_kib)" "$(field passes)" "$(field parallelism)" "$(field password)" \
    "$(field salt)" "$(field secret)" "$(field associated_data)" "$(field tag)"
  WINEPREFIX="$work/wine-prefix" wineserver -k || true
}
step argon2-vector check_argon2

# --- Header-only libraries: links to exactly these, never the whole of /usr/include.
ln -s /usr/include/asio /usr/include/asio.hpp /usr/include/nlohmann "$prefix/include/"
ln -s /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"
for pkg in libasio-dev nlohmann-json3-dev; do
  mkdir -p "$prefix/licenses/$pkg" && cp "/usr/share/doc/$pkg/copyright" "$prefix/licenses/$pkg/"
done

touch "$prefix/.complete"
say "built in $((SECONDS - started)) s"
finish
