/*
 * Compares whole lines from error_line() with their expected text, covering the prefix, the
 * escaping and the length bound.
 */
#include "core/cli_error.h"

#include <gtest/gtest.h>

#include <string>

namespace quelvar {
namespace {

TEST(ErrorLine, PrefixCategoryAndMessageOnOneLine) {
  EXPECT_EQ(error_line(CliError::config("Sessão não encontrada em '/tmp/s'. Execute 'quelvar login' primeiro.")),
            "[quelvar-cli] Erro de configuração local: Sessão não encontrada em '/tmp/s'. Execute 'quelvar login' "
            "primeiro.\n");
  // Error number 2 is ENOENT, and the text is the system's own.
  EXPECT_EQ(error_line(CliError::io_errno(2)), "[quelvar-cli] Erro de I/O: No such file or directory (os error 2)\n");
}

TEST(ErrorLine, AServiceDetailCannotDriveTheTerminalOrForgeALine) {
  // A detail that would retitle the window and print a second, forged error line.
  const CliError error = CliError::api("/v1/account/me (HTTP 400): \x1b]0;owned\x07ok\r\n[quelvar-cli] Erro de rede: falso");
  // ESC, BEL, CR and LF each become a six-character escape, so the forged line stays inside the
  // first.
  EXPECT_EQ(error_line(error),
            "[quelvar-cli] Erro retornado pela API QUELVAR: /v1/account/me (HTTP 400): "
            "\\u001b]0;owned\\u0007ok\\u000d\\u000a[quelvar-cli] Erro de rede: falso\n");
}

TEST(ErrorLine, TheWholeTextIsBounded) {
  const std::string line = error_line(CliError::network(std::string(20000, 'x')));
  // "Erro de rede: " takes 14 characters, so 7986 of the message fit within 8000; the ellipsis
  // comes on top of the limit.
  EXPECT_EQ(line, "[quelvar-cli] Erro de rede: " + std::string(kErrorTextLimit - 14, 'x') + "…\n");
}

}  // namespace
}  // namespace quelvar
