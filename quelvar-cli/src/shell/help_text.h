/*
 * Both texts are put together at compile time from string literals around QUELVAR_VERSION, so that
 * macro has to expand to a string literal, and the two always carry the same version.
 */
#pragma once
// The help text, a fixed text shown as it stands, and the version line.

#include <string_view>

#include "foundation/version.h"

namespace quelvar {

// Adjacent literals join with nothing between them, so each line needs its own \n. The text ends
// with one newline, and the process test expects the program to print one more after it. That test
// also fixes the whole output at 1834 bytes, so an edit that changes the length, even a longer
// version number, has to change that count too; in UTF-8 an accented letter such as õ counts as
// two bytes.
inline constexpr std::string_view kHelpText =
    "QUELVAR Secrets Manager CLI (v" QUELVAR_VERSION ") — Zero-Knowledge OPAQUE + DPoP Ed25519\n"
    "\n"
    "USO:\n"
    "  quelvar <comando> [opções]\n"
    "\n"
    "COMANDOS:\n"
    "  device init [--device-key-file PATH]\n"
    "      Gera (se ausente) par de chaves Ed25519 0600 e exibe device_public_key_hex.\n"
    "\n"
    "  login --email <E-MAIL> [--api-url URL] [--password-env VAR | --password-stdin]\n"
    "        [--mfa-code CODE | --mfa-code-env VAR]\n"
    "        [--device-key-file PATH] [--session-file PATH] [--session-key-env VAR]\n"
    "      Autentica via OPAQUE RFC 9807 + DPoP Ed25519 (suporta TOTP/Backup Code), decifra Vault Key e salva sessão AES-256-GCM.\n"
    "\n"
    "  status [--session-file PATH] [--session-key-env VAR]\n"
    "      Consulta /v1/account/me e /v1/billing/subscription.\n"
    "\n"
    "  lock [--session-file PATH]\n"
    "      Sobrescreve o arquivo de sessão com zeros e remove-o do disco.\n"
    "\n"
    "  list [--type TYPE] [--json] [--session-file PATH] [--session-key-env VAR]\n"
    "      Lista metadados dos itens decifrados localmente (nunca exibe senhas na tabela).\n"
    "\n"
    "  get <TÍTULO_OU_ID> [--field password|username|notes|url|json]\n"
    "      [--session-file PATH] [--session-key-env VAR]\n"
    "      Extrai e exibe um campo específico do registro selecionado.\n"
    "\n"
    "  run [--record <TÍTULO_OU_ID>...] [--prefix PREFIX] [--session-file PATH]\n"
    "      [--session-key-env VAR] -- <COMANDO> [ARGS...]\n"
    "      Injeta segredos exclusivamente na RAM do processo filho (zero .env em disco).\n"
    "\n"
    "  share create (--text VAL | --record <TÍTULO_OU_ID>) [--max-views N] [--ttl MIN]\n"
    "               [--device-lock] [--web-url URL] [--session-file PATH] [--session-key-env VAR]\n"
    "      Cria link One-Time Share Zero-Knowledge com chave efêmera somente no #k=.\n"
    "\n"
    "  audit [--no-hibp] [--save-summary] [--json] [--fail-on-compromised]\n"
    "        [--session-file PATH] [--session-key-env VAR]\n"
    "      Audita higiene local e exposição k-anônima HIBP (somente prefixo SHA-1 de 5 chars).\n";

// Has no newline of its own: for version 0.1.0 it is "quelvar 0.1.0", and the process test expects
// -V to print that and then a newline.
inline constexpr std::string_view kVersionLine = "quelvar " QUELVAR_VERSION;

}  // namespace quelvar
