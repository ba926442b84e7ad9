#!/usr/bin/env bash
# The walk-through: starts the reference service with the demo account, then runs every
# quelvar command against it in a throw-away configuration folder, and stops the
# service at the end. Nothing is left running and nothing leaves 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# QUELVAR_DEMO_PROGRAMS=installed runs the programs found on PATH (an installed
# package) instead of those of the build folder.
[ "${QUELVAR_DEMO_PROGRAMS:-}" = installed ] || export PATH="$PWD/$build/quelvar-cli:$PATH"
echo "quelvar: $(command -v quelvar)"
quelvar=quelvar
work=$(mktemp -d)
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config"
export QUELVAR_SESSION_KEY="demo: um segredo longo só desta sessão"
export QUELVAR_DEMO_PASSWORD="correct horse battery staple"
email=demo@example.com

step() { printf '\n\033[1m$'; printf ' %q' "$@"; printf '\033[0m\n'; }
show() { step "$@"; "$@"; }

# The service prints its URL on its first line.
node devservice/server.mjs --seed devservice/seeds/demo.json >"$work/service.log" 2>&1 </dev/null &
service_pid=$!
for _ in $(seq 100); do
  grep -q '^QUELVAR_DEVSERVICE_URL=' "$work/service.log" && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log" >&2; exit 1; }
  sleep 0.1
done
api_url=$(sed -n 's/^QUELVAR_DEVSERVICE_URL=//p' "$work/service.log")
[ -n "$api_url" ] || { echo "o serviço de referência não respondeu" >&2; exit 1; }
echo "Serviço de referência em $api_url (conta $email)"

show "$quelvar" --version
show "$quelvar" device init

# The second factor: the demo service tells us the current TOTP code, as an
# authenticator app would.
totp=$(curl -s "$api_url/__test/totp?email=$email" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).code))')
export QUELVAR_DEMO_TOTP="$totp"
step "$quelvar" login --email $email --api-url "$api_url" --password-env QUELVAR_DEMO_PASSWORD --mfa-code-env QUELVAR_DEMO_TOTP
"$quelvar" login --email $email --api-url "$api_url" --password-env QUELVAR_DEMO_PASSWORD --mfa-code-env QUELVAR_DEMO_TOTP

show "$quelvar" status
show "$quelvar" list
show "$quelvar" list --type CREDIT_CARD --json
show "$quelvar" get GitHub --field username
show "$quelvar" get "Ambiente da API" --field notes
# The child shows which secrets it received, with each value cut to its first four
# characters so the demo itself does not print them.
child='env | grep -E "^(DATABASE_URL|API_TOKEN|REDIS_URL|LOG_LEVEL|GITHUB_)" | sed -E "s/=(.{4}).*/=\1…/" | sort'
printf '\n\033[1m$ quelvar run --record "Ambiente da API" --record GitHub -- sh -c '"'%s'"'\033[0m\n' "$child"
"$quelvar" run --record "Ambiente da API" --record GitHub -- sh -c "$child"
show "$quelvar" share create --text "o segredo de uma vez só" --max-views 1 --ttl 30 --web-url "$api_url"
step "$quelvar" audit
"$quelvar" audit || echo "(status $?)"
show "$quelvar" lock
step "$quelvar" status
"$quelvar" status || echo "(status $?: a sessão foi removida)"

# With someone at the terminal, keep the service up so the share link above can be
# opened in a browser; scripts and CI go straight on.
if [ -t 0 ]; then
  read -r -p $'\nO link de compartilhamento funciona até o serviço parar. Enter encerra o serviço. '
fi
