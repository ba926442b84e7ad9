# fish completion for quelvar
set -l commands device login status lock list get run share audit inject help

function __quelvar_using
    set -l tokens (commandline -opc)
    test (count $tokens) -ge 2; and contains -- $tokens[2] $argv
end

complete -c quelvar -f
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -a device -d 'Chave de dispositivo'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -a login -d 'Autentica e salva a sessão'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -a status -d 'Conta e assinatura'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -a lock -d 'Remove a sessão'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -a list -d 'Lista os itens'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -a get -d 'Exibe um campo'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -a run -d 'Executa com segredos no ambiente'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -a share -d 'Compartilhamento único'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -a audit -d 'Audita as senhas'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -a inject -d 'Preenche um modelo com segredos'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -l help -d 'Ajuda'
complete -c quelvar -n "not __fish_seen_subcommand_from $commands" -l version -d 'Versão'

complete -c quelvar -n "__quelvar_using device" -a init
complete -c quelvar -n "__quelvar_using share" -a create
complete -c quelvar -n "__quelvar_using device login" -l device-key-file -r -F
complete -c quelvar -n "__quelvar_using login status lock list get run share audit inject" -l session-file -r -F
complete -c quelvar -n "__quelvar_using login status list get run share audit inject" -l session-key-env -x
complete -c quelvar -n "__quelvar_using login" -l email -x
complete -c quelvar -n "__quelvar_using login" -l api-url -x
complete -c quelvar -n "__quelvar_using login" -l password-env -x
complete -c quelvar -n "__quelvar_using login" -l password-stdin
complete -c quelvar -n "__quelvar_using login" -l mfa-code -x
complete -c quelvar -n "__quelvar_using login" -l mfa-code-env -x
complete -c quelvar -n "__quelvar_using login" -l totp-code -x
complete -c quelvar -n "__quelvar_using login" -l totp-env -x
complete -c quelvar -n "__quelvar_using list" -l type -x -a 'LOGIN NOTE CREDIT_CARD PASSKEY IDENTITY DOCUMENT CUSTOM'
complete -c quelvar -n "__quelvar_using list audit" -l json
complete -c quelvar -n "__quelvar_using get" -l field -x -a 'password username notes url json'
complete -c quelvar -n "__quelvar_using run share" -l record -x
complete -c quelvar -n "__quelvar_using run" -l env-file -r -F
complete -c quelvar -n "__quelvar_using run" -l prefix -x
complete -c quelvar -n "__quelvar_using share" -l text -x
complete -c quelvar -n "__quelvar_using share" -l max-views -x
complete -c quelvar -n "__quelvar_using share" -l ttl -x
complete -c quelvar -n "__quelvar_using share" -l device-lock
complete -c quelvar -n "__quelvar_using share" -l web-url -x
complete -c quelvar -n "__quelvar_using audit" -l no-hibp
complete -c quelvar -n "__quelvar_using audit" -l save-summary
complete -c quelvar -n "__quelvar_using audit" -l fail-on-compromised
complete -c quelvar -n "__quelvar_using inject" -l in -r -F
complete -c quelvar -n "__quelvar_using inject" -l out -r -F
complete -c quelvar -n "__quelvar_using inject" -l force
