# bash completion for quelvar
_quelvar() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }

  local commands="device login status lock list get run share audit inject help --help --version"
  if ((cword == 1)); then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    return
  fi

  local command=${words[1]} options=""
  case $command in
    device)
      if ((cword == 2)); then COMPREPLY=($(compgen -W "init" -- "$cur")); return; fi
      options="--device-key-file" ;;
    share)
      if ((cword == 2)); then COMPREPLY=($(compgen -W "create" -- "$cur")); return; fi
      options="--text --record --max-views --ttl --device-lock --web-url --session-file --session-key-env" ;;
    login)
      options="--email --api-url --password-env --password-stdin --mfa-code --mfa-code-env --totp-code --totp-env --device-key-file --session-file --session-key-env" ;;
    status) options="--session-file --session-key-env" ;;
    lock) options="--session-file" ;;
    list) options="--type --json --session-file --session-key-env" ;;
    get) options="--field --session-file --session-key-env" ;;
    run)
      local i
      for ((i = 2; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
          COMPREPLY=($(compgen -c -- "$cur"))
          return
        fi
      done
      options="--record --env-file --prefix --session-file --session-key-env --" ;;
    audit) options="--no-hibp --save-summary --json --fail-on-compromised --session-file --session-key-env" ;;
    inject) options="--in --out --force --session-file --session-key-env" ;;
    *) return ;;
  esac

  case $prev in
    --device-key-file|--session-file|--env-file|--in|--out) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --field) COMPREPLY=($(compgen -W "password username notes url json" -- "$cur")); return ;;
    --type) COMPREPLY=($(compgen -W "LOGIN NOTE CREDIT_CARD PASSKEY IDENTITY DOCUMENT CUSTOM" -- "$cur")); return ;;
    --password-env|--mfa-code-env|--totp-env|--session-key-env) COMPREPLY=($(compgen -v -- "$cur")); return ;;
    --email|--api-url|--mfa-code|--totp-code|--record|--prefix|--text|--max-views|--ttl|--web-url) return ;;
  esac
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _quelvar quelvar
