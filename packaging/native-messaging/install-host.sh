#!/usr/bin/env bash
# Registers quelvar-desktop with the browsers of the current user, or removes it again.
#
#   install-host.sh install [--host PATH] [--chrome-extension-id ID]... [--firefox-extension-id ID]...
#   install-host.sh uninstall
#
# install writes the host manifest com.quelvar.desktop.json, naming the host's absolute
# path and the extensions allowed to start it, into the per-user folders:
#   Chromium       ${XDG_CONFIG_HOME:-~/.config}/chromium/NativeMessagingHosts/
#   Google Chrome  ${XDG_CONFIG_HOME:-~/.config}/google-chrome/NativeMessagingHosts/
#   Microsoft Edge ${XDG_CONFIG_HOME:-~/.config}/microsoft-edge/NativeMessagingHosts/
#   Firefox        ~/.mozilla/native-messaging-hosts/
# Chromium, Chrome and Edge manifests are written when a --chrome-extension-id is
# given, the Firefox one when a --firefox-extension-id is given. --host defaults to the
# quelvar-desktop found on PATH. uninstall removes all four manifests.
set -euo pipefail

readonly HOST_NAME=com.quelvar.desktop
readonly TEMPLATES="$(cd "$(dirname "$0")" && pwd)"

die() { echo "install-host.sh: $*" >&2; exit 2; }

config_home="${XDG_CONFIG_HOME:-${HOME:?HOME is not set}/.config}"
chromium_dir="$config_home/chromium/NativeMessagingHosts"
chrome_dir="$config_home/google-chrome/NativeMessagingHosts"
edge_dir="$config_home/microsoft-edge/NativeMessagingHosts"
firefox_dir="$HOME/.mozilla/native-messaging-hosts"

# Writes the manifest through a temporary file so a browser never reads half of one.
write_manifest() {  # template dir list-placeholder list
  local template="$1" dir="$2" placeholder="$3" list="$4" text
  text="$(<"$TEMPLATES/$template")"
  text="${text//@HOST_PATH@/"$host"}"
  text="${text//"$placeholder"/"$list"}"
  mkdir -p "$dir"
  local tmp
  tmp="$(mktemp "$dir/.$HOST_NAME.XXXXXX")"
  printf '%s\n' "$text" >"$tmp"
  chmod 644 "$tmp"
  mv -f "$tmp" "$dir/$HOST_NAME.json"
  echo "installed $dir/$HOST_NAME.json"
}

install_host() {
  host=""
  local chrome_ids=() firefox_ids=()
  while (($#)); do
    case "$1" in
      --host) host="${2:?--host needs a path}"; shift 2 ;;
      --chrome-extension-id) chrome_ids+=("${2:?--chrome-extension-id needs an id}"); shift 2 ;;
      --firefox-extension-id) firefox_ids+=("${2:?--firefox-extension-id needs an id}"); shift 2 ;;
      *) die "unknown option: $1" ;;
    esac
  done
  ((${#chrome_ids[@]} + ${#firefox_ids[@]})) || die "name at least one extension (--chrome-extension-id or --firefox-extension-id)"

  if [ -z "$host" ]; then
    host="$(command -v quelvar-desktop)" || die "quelvar-desktop is not on PATH; pass --host"
  fi
  local resolved
  resolved="$(realpath -e -- "$host" 2>/dev/null)" || die "no such host program: $host"
  host="$resolved"
  [ -x "$host" ] && [ -f "$host" ] || die "not an executable file: $host"
  # The path is pasted into JSON text: refuse what would need escaping.
  [[ "$host" != *[\"\\[:cntrl:]]* ]] || die "host path must not contain quotes, backslashes or control characters"

  # Chromium ids are 32 letters a-p; Firefox ids are an e-mail-like name or a {GUID}.
  local id origins="" extensions=""
  for id in ${chrome_ids[@]+"${chrome_ids[@]}"}; do
    [[ "$id" =~ ^[a-p]{32}$ ]] || die "not a Chromium extension id: $id"
    origins+="${origins:+, }\"chrome-extension://$id/\""
  done
  for id in ${firefox_ids[@]+"${firefox_ids[@]}"}; do
    [[ "$id" =~ ^[A-Za-z0-9._@{}+-]+$ ]] || die "not a Firefox extension id: $id"
    extensions+="${extensions:+, }\"$id\""
  done

  if [ -n "$origins" ]; then
    write_manifest chromium-host.json.in "$chromium_dir" @ALLOWED_ORIGINS@ "$origins"
    write_manifest chromium-host.json.in "$chrome_dir" @ALLOWED_ORIGINS@ "$origins"
    write_manifest chromium-host.json.in "$edge_dir" @ALLOWED_ORIGINS@ "$origins"
  fi
  if [ -n "$extensions" ]; then
    write_manifest firefox-host.json.in "$firefox_dir" @ALLOWED_EXTENSIONS@ "$extensions"
  fi
}

uninstall_host() {
  (($# == 0)) || die "uninstall takes no options"
  local dir
  for dir in "$chromium_dir" "$chrome_dir" "$edge_dir" "$firefox_dir"; do
    if [ -e "$dir/$HOST_NAME.json" ]; then
      rm -f -- "$dir/$HOST_NAME.json"
      echo "removed $dir/$HOST_NAME.json"
    fi
  done
}

case "${1:-}" in
  install) shift; install_host "$@" ;;
  uninstall) shift; uninstall_host "$@" ;;
  *) die "usage: install-host.sh install [--host PATH] [--chrome-extension-id ID]... [--firefox-extension-id ID]... | uninstall" ;;
esac
