/*
 * Obtains the master password and the second-factor code from the sources the user chose, and
 * turns a missing, empty or badly encoded one into an error. The two public readers pick a source
 * in a fixed order and reach the environment, standard input and standard error through a
 * CredentialConsole. process_console supplies the real one, whose two standard input readers share
 * the bounded loop in read_bounded_input. A source that was named but fails ends the search; the
 * next one is not tried.
 */
#include "auth/credential_input.h"

#include <algorithm>
#include <string>

#include "core/system_error_wording.h"
#include "foundation/white_space.h"
#include "foundation/utf8.h"
#include "core/text.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace quelvar {
namespace {

CliError variable_not_set(const std::string& name) {
  return CliError::config("Variável '" + name + "' não definida no ambiente");
}
CliError variable_empty(const std::string& name) { return CliError::config("Variável '" + name + "' está vazia"); }

// A variable that is unset or not valid UTF-8 counts as not set.
Result<foundation::SecretString> read_variable(const std::string& name, const CredentialConsole& console) {
  auto value = console.environment(name);
  if (!value || !foundation::is_valid_utf8(value->view())) return variable_not_set(name);
  return std::move(*value);
}

foundation::SecretString trimmed(const foundation::SecretString& text) { return foundation::SecretString(foundation::trim_white_space(text.view())); }

Result<foundation::SecretString> password_from_stdin(const CredentialConsole& console) {
  auto input = console.read_all_stdin();
  if (!input) return std::move(input).error();
  if (!foundation::is_valid_utf8(input->view())) return CliError::io_invalid_utf8();
  // A view into input that shrinks from the back, so its final size is the index at which the
  // password ends.
  std::string_view text = input->view();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // Overwrites the cut bytes while they are still within the string. For "senha\r\n" the view
  // shrinks from 7 to 5, bytes 5 and 6 become zero, and then the length is set to 5.
  std::fill(input->begin() + static_cast<std::ptrdiff_t>(text.size()), input->end(), '\0');
  input->resize(text.size());
  if (input->empty()) return CliError::config("Senha vazia recebida via stdin");
  return std::move(*input);
}

Result<foundation::SecretString> code_from_prompt(const CredentialConsole& console) {
  console.write_stderr(kSecondFactorPrompt);
  auto line = console.read_stdin_line();
  if (!line) return std::move(line).error();
  if (!foundation::is_valid_utf8(line->view())) return CliError::io_invalid_utf8();
  // Trimming also removes the line feed that read_stdin_line leaves on the line, along with a
  // carriage return before it.
  foundation::SecretString code = trimmed(*line);
  if (code.empty()) return CliError::usage("Código 2FA vazio");
  return code;
}

// Standard input's next bytes, its system error worded as quelvar's.
Result<std::size_t> read_standard_input(std::span<std::uint8_t> into) {
  return with_cli_error(platform::read_standard_input(into));
}

}  // namespace

// Gathers input until its end, a line feed when one is asked for, or an error. The bound covers
// the raw bytes, line feed included: 65536 are accepted and the read that would make 65537 fails.
Result<foundation::SecretString> read_bounded_input(const InputReader& read_some, bool stop_at_line_feed) {
  // Byte by byte for a line, so nothing after the line is consumed.
  foundation::SecretString text;
  foundation::SecretBuffer chunk(stop_at_line_feed ? 1 : 4096);
  for (;;) {
    auto read = read_some(std::span(chunk.data(), chunk.size()));
    if (!read) return std::move(read).error();
    const std::size_t n = *read;
    // End of input is a success in both modes, so a last line without a line feed comes back as it
    // is, and an empty input gives an empty string.
    if (n == 0) return text;
    // Checked before the bytes are kept: an endless input costs no more than this.
    if (text.size() + n > kStandardInputLimit)
      return CliError::config("Entrada padrão excede o limite de " + std::to_string(kStandardInputLimit) + " bytes");
    text.append(std::string_view(reinterpret_cast<const char*>(chunk.data()), n));
    // In line mode the chunk is one byte long, so chunk[0] is the byte just appended.
    if (stop_at_line_feed && chunk[0] == '\n') return text;
  }
}

CredentialConsole process_console() {
  return {
      .environment = platform::environment_variable,
      .stdin_is_terminal = [] { return platform::standard_input_is_terminal(); },
      .read_all_stdin = [] { return read_bounded_input(read_standard_input, false); },
      .read_stdin_line = [] { return read_bounded_input(read_standard_input, true); },
      .write_stderr = [](std::string_view text) { platform::write_standard_error(text); },
  };
}

Result<foundation::SecretString> read_master_password(const std::optional<std::string>& password_env, bool password_stdin,
                                          const CredentialConsole& console) {
  // An unset or empty variable is an error even when password_stdin is true.
  if (password_env) {
    auto value = read_variable(*password_env, console);
    if (!value) return std::move(value).error();
    // Tests for no characters at all: a value of blanks is a password and is returned untrimmed.
    if (value->empty()) return variable_empty(*password_env);
    return std::move(*value);
  }
  if (password_stdin) return password_from_stdin(console);
  return CliError::usage("Fonte de senha não informada");
}

Result<foundation::SecretString> read_second_factor_code(const std::optional<std::string>& mfa_code,
                                             const std::optional<std::string>& mfa_code_env,
                                             const CredentialConsole& console) {
  // A given but blank option is an error here and does not fall through to the variable or the
  // prompt.
  if (mfa_code) {
    foundation::SecretString code(foundation::trim_white_space(*mfa_code));
    if (code.empty()) return CliError::usage("--mfa-code está vazio");
    return code;
  }
  if (mfa_code_env) {
    auto value = read_variable(*mfa_code_env, console);
    if (!value) return std::move(value).error();
    foundation::SecretString code = trimmed(*value);
    // Checked after trimming, so a variable of blanks counts as empty, unlike for the master
    // password.
    if (code.empty()) return variable_empty(*mfa_code_env);
    return code;
  }
  // When standard input is not a terminal nothing is read from it; the error names the other ways
  // to give the code.
  if (console.stdin_is_terminal()) return code_from_prompt(console);
  return CliError::usage(
      "Conta possui 2FA ativo; informe --mfa-code <CÓDIGO>, --mfa-code-env <VAR> ou execute em terminal interativo.");
}

}  // namespace quelvar
