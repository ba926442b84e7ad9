#pragma once
// The two secrets a login needs from the user: the master password (a named
// environment variable or all of standard input, never a command-line value) and,
// only when the service asks for one, a second-factor code (an option, a named
// variable, or a prompt on an interactive console). Every buffer that held part of
// either is wiped when released, on failure too.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

/// The process's standard input, standard error and environment as credential input
/// sees them; tests substitute fakes.
struct CredentialConsole {
  /// A set variable's value; nullopt when it is unset.
  std::function<std::optional<foundation::SecretString>(const std::string& name)> environment;
  std::function<bool()> stdin_is_terminal;
  /// Standard input to its end (Io error on a read failure).
  std::function<Result<foundation::SecretString>()> read_all_stdin;
  /// One line of standard input with its line feed, or what is left before the end.
  std::function<Result<foundation::SecretString>()> read_stdin_line;
  /// Writes and flushes text on standard error.
  std::function<void(std::string_view)> write_stderr;
};

CredentialConsole process_console();

/// The most standard input gives a password or a prompted code: far beyond any real
/// one, and a bound on what an endless input can cost.
inline constexpr std::size_t kStandardInputLimit = 65536;

/// Reads the next bytes of an input into a span: how many came, 0 at its end.
using InputReader = std::function<Result<std::size_t>(std::span<std::uint8_t>)>;

/// What process_console reads: an input to its end, or up to and including a line
/// feed when stop_at_line_feed (one byte at a time, so nothing after the line is
/// consumed). More than kStandardInputLimit bytes is a Config error, and what was read
/// is wiped.
Result<foundation::SecretString> read_bounded_input(const InputReader& read_some, bool stop_at_line_feed);

inline constexpr std::string_view kSecondFactorPrompt =
    "Código 2FA (TOTP 6 dígitos ou código de backup XXXX-XXXX): ";

/// --password-env wins over --password-stdin. The variable's value is taken exactly;
/// standard input loses only its trailing CR and LF characters.
Result<foundation::SecretString> read_master_password(const std::optional<std::string>& password_env, bool password_stdin,
                                          const CredentialConsole& console);

/// --mfa-code, then --mfa-code-env, then a prompt when standard input is a terminal;
/// the code comes back with surrounding white space removed.
Result<foundation::SecretString> read_second_factor_code(const std::optional<std::string>& mfa_code,
                                             const std::optional<std::string>& mfa_code_env,
                                             const CredentialConsole& console);

}  // namespace quelvar
